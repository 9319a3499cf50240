#pragma once

#include <sys/un.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "posix/unique_fd.hpp"

namespace shell {

using posix::UniqueFd;

// The bytes a Unix socket address holds for its path, the final NUL included: 104 on macOS,
// 108 on Linux.
inline constexpr std::size_t kSocketPathCapacity = sizeof(sockaddr_un{}.sun_path);

// Where the running instance keeps its lock and listens for later starts.
struct InstancePaths {
  std::filesystem::path lock;
  std::filesystem::path socket;
};

// The lock and socket in dir. Fails, saying why, when the socket's path does not fit in
// capacity bytes with its final NUL: such a socket could neither be listened on nor found.
std::expected<InstancePaths, std::string> instance_paths(
    const std::filesystem::path& dir, std::size_t capacity = kSocketPathCapacity);

// A listening Unix stream socket bound at path (which must not exist).
std::expected<UniqueFd, std::string> listen_unix(const std::filesystem::path& path);

// A connection to the Unix socket at path; reads and writes give up after timeout.
std::expected<UniqueFd, std::string> connect_unix(const std::filesystem::path& path,
                                                  std::chrono::milliseconds timeout);

// Bounds every later read and write on the socket.
void set_io_timeout(int fd, std::chrono::milliseconds timeout);

std::expected<void, std::string> send_all(int fd, std::string_view bytes);

// Marks fd close-on-exec so programs the shell starts never inherit it.
void set_cloexec(int fd);

// Where send() may lack MSG_NOSIGNAL (macOS), a write to a peer that has gone raises
// SIGPIPE, which ends the program, unless the socket itself says otherwise (SO_NOSIGPIPE):
// this says so. Sockets from listen_unix and connect_unix have it; one from accept() is
// given it, since the listener's option is not documented to pass on. Linux has no such
// option and needs none: send_all asks for MSG_NOSIGNAL.
void set_no_sigpipe(int fd);

}  // namespace shell
