#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace devserver {

enum class UpdateMode { none, optional, mandatory };

std::optional<UpdateMode> parse_update_mode(std::string_view text);

struct Options {
  int port = 0;  // 0: the system picks a free one
  bool tls = false;
  std::filesystem::path cert_dir;  // where the test root and certificate go; empty: a temp dir
  UpdateMode update = UpdateMode::none;
  int threads = 8;
  // The origin the service names in its answers (the web app's address, the download page);
  // empty: its own. Lets a relay in front of it (a delay on the way, in the benchmarks) be
  // the address every later request goes to.
  std::string public_origin;
  // Prints "request <METHOD> <path>" (no query) for each request as it arrives.
  bool print_requests = false;
  // Receives each line the server reports (sign-in codes); tokens are never among them.
  std::function<void(const std::string&)> log;
};

// The stand-in desktop API and web app, on 127.0.0.1 only, plus the /__test/ routes with
// which tests make it misbehave.
class DevServer {
 public:
  static std::expected<std::unique_ptr<DevServer>, std::string> start(Options options);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  int port() const;
  std::string origin() const;                      // "http://127.0.0.1:PORT" or "https://..."
  std::string api_url() const;                     // origin + "/api/desktop/v1"
  std::filesystem::path root_certificate() const;  // empty without TLS
  void stop();

  struct State;

 private:
  DevServer() = default;
  std::unique_ptr<State> state_;
};

}  // namespace devserver
