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

// The user id of the process at the other end of a connected Unix socket.
std::expected<uid_t, std::string> peer_uid(int socket_fd);

}  // namespace shell
