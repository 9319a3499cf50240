/*
 * Names, opens and writes to Unix stream sockets, with failures returned as text instead of
 * thrown. Listening and connecting take the same path: the address is built first, so an overlong
 * path fails before any descriptor exists, then a socket is made with its flags set, then bound or
 * connected. A connected descriptor carries its time limit into later sends and receives.
 */
#include "plugins/instance_socket.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "posix/os_error.hpp"

namespace shell {

using posix::os_error;

namespace {

std::expected<sockaddr_un, std::string> unix_address(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // The terminating null needs a byte too: where sun_path holds 108 bytes, 107 characters fit and
  // 108 are refused.
  if (text.size() >= sizeof address.sun_path)
    return std::unexpected("socket path too long: " + text);  // instance_paths says why
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

std::expected<UniqueFd, std::string> stream_socket() {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
  if (!fd) return std::unexpected(os_error("socket", errno));
  set_cloexec(fd.get());
  set_no_sigpipe(fd.get());
  return fd;
}

}  // namespace

std::expected<InstancePaths, std::string> instance_paths(const std::filesystem::path& dir,
                                                         std::size_t capacity) {
  InstancePaths paths{dir / "instance.lock", dir / "instance.sock"};
  std::size_t length = paths.socket.native().size();
  // Same bound as in unix_address, so capacity counts the terminating null.
  if (length >= capacity) {
    return std::unexpected("the instance socket " + paths.socket.string() + " would be " +
                           std::to_string(length) + " bytes long, and a socket address holds " +
                           std::to_string(capacity - 1) +
                           "; a shorter runtime directory (XDG_RUNTIME_DIR) is needed");
  }
  return paths;
}

void set_cloexec(int fd) {
  ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
}

// Where this option does not exist the body is empty, and send_all relies on MSG_NOSIGNAL instead.
void set_no_sigpipe([[maybe_unused]] int fd) {
#if defined(SO_NOSIGPIPE)
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
}

void set_io_timeout(int fd, std::chrono::milliseconds timeout) {
  timeval limit{};
  limit.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  // The microseconds must stay below one million, hence the split: 1500 ms becomes 1 s and 500000
  // µs. A zero timeout means no limit to the socket.
  limit.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

std::expected<UniqueFd, std::string> listen_unix(const std::filesystem::path& path) {
  auto address = unix_address(path);
  if (!address) return std::unexpected(address.error());
  auto fd = stream_socket();
  if (!fd) return fd;
  // Binding creates the socket file and fails if the path already exists; nothing here removes an
  // old one.
  if (::bind(fd->get(), reinterpret_cast<sockaddr*>(&*address), sizeof *address) != 0)
    return std::unexpected(os_error("bind " + path.string(), errno));
  if (::listen(fd->get(), SOMAXCONN) != 0)
    return std::unexpected(os_error("listen " + path.string(), errno));
  return fd;
}

std::expected<UniqueFd, std::string> connect_unix(const std::filesystem::path& path,
                                                  std::chrono::milliseconds timeout) {
  auto address = unix_address(path);
  if (!address) return std::unexpected(address.error());
  auto fd = stream_socket();
  if (!fd) return fd;
  // Set before connecting, since on Linux the send timeout also bounds a connect that waits on a
  // full backlog.
  set_io_timeout(fd->get(), timeout);
  int rc;
  do {
    rc = ::connect(fd->get(), reinterpret_cast<sockaddr*>(&*address), sizeof *address);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return std::unexpected(os_error("connect " + path.string(), errno));
  return fd;
}

std::expected<void, std::string> send_all(int fd, std::string_view bytes) {
#if defined(MSG_NOSIGNAL)
  constexpr int kFlags = MSG_NOSIGNAL;
#else
  constexpr int kFlags = 0;
#endif
  // A stream socket may take only part of the bytes, so the rest is sent again. An expired time
  // limit ends the loop as an error, possibly after some bytes have gone out.
  while (!bytes.empty()) {
    ssize_t sent = ::send(fd, bytes.data(), bytes.size(), kFlags);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return std::unexpected(os_error("send", errno));
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

}  // namespace shell
