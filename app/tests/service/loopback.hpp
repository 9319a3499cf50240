#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quorvel::testing {

// A listening socket on 127.0.0.1 with a port the system picked, and the threads that
// serve its connections. Each connection is handed to `serve` on a thread of its own.
class LoopbackListener {
 public:
  using Serve = std::function<void(int connection, const std::atomic<bool>& stopping)>;
  explicit LoopbackListener(Serve serve);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  int port() const { return port_; }

 private:
  void accept_loop();
  Serve serve_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<std::thread> connections_;
};

// A port on 127.0.0.1 that refuses every connection for as long as this lives: bound, so no
// other program can listen on it, but not listening, so a connection is reset at once.
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by path.
  std::string url(std::string_view path = "") const;

 private:
  int socket_ = -1;
  int port_ = 0;
};

// Reads one request head and its Content-Length body; empty when the peer went away.
std::string read_request(int connection, const std::atomic<bool>& stopping);
bool write_all(int connection, std::string_view bytes);

// Answers every request with the same raw bytes, or never answers when they are empty.
// Keeps what arrived, so tests can see a request exactly as it went on the wire.
class RawServer {
 public:
  explicit RawServer(std::string response);
  int port() const { return listener_.port(); }
  std::string url(std::string_view path = "/") const;
  std::vector<std::string> requests() const;

 private:
  std::string response_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  LoopbackListener listener_;
};

// A forward proxy for http and a CONNECT tunnel for https. It answers plain requests itself
// with a success envelope naming the request line, and records every request line.
class TinyProxy {
 public:
  TinyProxy();
  std::string url() const { return "http://127.0.0.1:" + std::to_string(listener_.port()); }
  std::vector<std::string> request_lines() const;

 private:
  void serve(int connection, const std::atomic<bool>& stopping);
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  LoopbackListener listener_;
};

}  // namespace quorvel::testing
