#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// What a later start of the program tells the running instance.
struct StartMessage {
  std::vector<std::string> arguments;  // the whole argument list, program path first
  std::string working_directory;
  bool operator==(const StartMessage&) const = default;
};

// Upper bound of one encoded message; anything larger is dropped unread.
inline constexpr std::size_t kMaxStartMessage = 1 << 20;

// Length-prefixed binary form: arguments are raw bytes and need not be UTF-8.
std::string encode_start(const StartMessage& message);
std::expected<StartMessage, std::string> decode_start(std::string_view bytes);

// The per-user directory that holds the instance's lock and socket:
// $XDG_RUNTIME_DIR/<identifier>, or <user cache directory>/<identifier>/runtime-<host name>
// without a runtime directory.
// It is created with mode 0700; an existing one is used only when it is a real directory
// owned by this user that nobody else can enter.
std::expected<std::filesystem::path, std::string> private_runtime_dir(
    const std::string& identifier);

// Checks a directory the way private_runtime_dir does, without creating it.
std::expected<void, std::string> check_private_dir(const std::filesystem::path& dir);

// The user id of the process at the other end of a connected Unix socket.
std::expected<uid_t, std::string> peer_uid(int socket_fd);

}  // namespace shell
