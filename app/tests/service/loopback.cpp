#include "loopback.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <stdexcept>

#include "support/send_quietly.hpp"

namespace quorvel::testing {

namespace {

// Polls in slices of 20 ms, so a raised stopping flag is noticed soon even when nothing arrives.
// True also covers a hang-up or socket error, which the caller's next recv or accept then reports.
bool wait_readable(int fd, const std::atomic<bool>& stopping) {
  while (!stopping) {
    pollfd watched{fd, POLLIN, 0};
    int ready = ::poll(&watched, 1, 20);
    if (ready > 0) return true;
    if (ready < 0) return false;
  }
  return false;
}

// Yields 0 when neither spelling is found or no digits follow. from_chars stops at the first
// non-digit, so the rest of the head after the number does no harm.
std::size_t content_length(std::string_view head) {
  for (std::string_view name : {"Content-Length:", "content-length:"}) {
    auto at = head.find(name);
    if (at == std::string_view::npos) continue;
    auto value = head.substr(at + name.size());
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    std::size_t length = 0;
    std::from_chars(value.data(), value.data() + value.size(), length);
    return length;
  }
  return 0;
}

// The caller owns the returned descriptor; -1 means the name did not resolve or none of its
// addresses accepted.
int connect_to(const std::string& host, const std::string& port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* at = found; at != nullptr && fd < 0; at = at->ai_next) {
    fd = ::socket(at->ai_family, at->ai_socktype, at->ai_protocol);
    if (fd >= 0 && ::connect(fd, at->ai_addr, at->ai_addrlen) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ::freeaddrinfo(found);
  return fd;
}

// Copies bytes both ways until either side ends or stopping is set. It closes neither socket; both
// stay with the caller.
void relay(int a, int b, const std::atomic<bool>& stopping) {
  char buffer[16 * 1024];
  while (!stopping) {
    pollfd watched[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    if (::poll(watched, 2, 20) < 0) return;
    for (int i = 0; i < 2; ++i) {
      // poll reports POLLHUP and POLLERR unasked. Ignoring them would make this loop spin on a
      // dead socket, whereas recv turns them into a return.
      if ((watched[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      int from = i == 0 ? a : b;
      int to = i == 0 ? b : a;
      ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
      if (got <= 0 || !write_all(to, std::string_view(buffer, static_cast<std::size_t>(got))))
        return;
    }
  }
}

}  // namespace

LoopbackListener::LoopbackListener(Serve serve) : serve_(std::move(serve)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays zero, so bind picks a free one and getsockname reads it back into the same
  // struct.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("cannot listen on loopback");
  port_ = ntohs(address.sin_port);
  // Started last, since accept_loop needs the listening socket and every member in place.
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackListener::~LoopbackListener() {
  // The order matters: the flag ends accept_loop, and joining the acceptor first means no thread
  // can be added to connections_ while it is walked below. A Serve function that ignores stopping
  // can hold up the last joins.
  stopping_ = true;
  acceptor_.join();
  ::close(listener_);
  std::lock_guard lock(mutex_);
  for (auto& connection : connections_) connection.join();
}

void LoopbackListener::accept_loop() {
  while (wait_readable(listener_, stopping_)) {
    int connection = ::accept(listener_, nullptr, nullptr);
    if (connection < 0) continue;
    std::lock_guard lock(mutex_);
    // The thread closes the connection once serve_ returns, so a Serve function must not close it.
    // Calls can overlap, so whatever they share needs a lock.
    connections_.emplace_back([this, connection] {
      serve_(connection, stopping_);
      ::close(connection);
    });
  }
}

RefusingPort::RefusingPort() {
  socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("cannot bind a port on loopback");
  port_ = ntohs(address.sin_port);
}

RefusingPort::~RefusingPort() {
  if (socket_ >= 0) ::close(socket_);
}

std::string RefusingPort::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string read_request(int connection, const std::atomic<bool>& stopping) {
  std::string data;
  char buffer[4096];
  std::size_t head_end = std::string::npos;
  // head_end excludes the blank line, hence the 4: a head of 60 bytes announcing 5 body bytes is
  // complete at 69.
  while (head_end == std::string::npos ||
         data.size() < head_end + 4 + content_length(data.substr(0, head_end))) {
    if (!wait_readable(connection, stopping)) return {};
    ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
    if (got <= 0) return {};
    data.append(buffer, static_cast<std::size_t>(got));
    // Searches from the start of data, so a separator split between two reads is still found.
    if (head_end == std::string::npos) head_end = data.find("\r\n\r\n");
  }
  return data;
}

// One send may take only part of the bytes, so the rest is retried. On false, some may already
// have gone out.
bool write_all(int connection, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t sent = send_quietly(connection, bytes.data(), bytes.size());
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// The handler uses response_, mutex_ and requests_. listener_ is declared after them, so it is
// built last and destroyed first, joining its threads while they still exist.
RawServer::RawServer(std::string response)
    : response_(std::move(response)),
      listener_([this](int connection, const std::atomic<bool>& stopping) {
        std::string request = read_request(connection, stopping);
        if (request.empty()) return;
        {
          std::lock_guard lock(mutex_);
          // Recorded before answering, so a client that has its answer can count on finding the
          // request in requests().
          requests_.push_back(request);
        }
        // Returning at once would close the connection, which a client sees as an end and not as
        // silence.
        if (response_.empty()) {
          wait_readable(connection, stopping);  // silent until the client gives up
          return;
        }
        write_all(connection, response_);
      }) {}

std::string RawServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port()) + std::string(path);
}

std::vector<std::string> RawServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

TinyProxy::TinyProxy()
    : listener_([this](int connection, const std::atomic<bool>& stopping) {
        serve(connection, stopping);
      }) {}

void TinyProxy::serve(int connection, const std::atomic<bool>& stopping) {
  std::string request = read_request(connection, stopping);
  if (request.empty()) return;
  std::string line = request.substr(0, request.find("\r\n"));
  {
    // Noted before any upstream connection is tried, so a CONNECT that ends in 502 is listed too.
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  }
  if (!line.starts_with("CONNECT ")) {
    std::string body = R"({"ok":true,"data":{"proxied":")" + line + R"("}})";
    write_all(connection, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    return;
  }
  // 8 is the length of "CONNECT ". In "CONNECT q.app:443 HTTP/1.1" the next space is at 17, giving
  // the 9 characters "q.app:443", split at the last colon.
  std::string authority = line.substr(8, line.find(' ', 8) - 8);
  auto colon = authority.rfind(':');
  int upstream = connect_to(authority.substr(0, colon), authority.substr(colon + 1));
  if (upstream < 0) {
    write_all(connection, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    return;
  }
  // Must precede relay: the client waits for this reply before it sends its own bytes through the
  // tunnel.
  write_all(connection, "HTTP/1.1 200 Connection established\r\n\r\n");
  relay(connection, upstream, stopping);
  ::close(upstream);
}

std::vector<std::string> TinyProxy::request_lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

}  // namespace quorvel::testing
