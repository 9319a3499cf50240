#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "shell/invocation.hpp"

namespace shell {

// The one text every unreadable page message is rejected with.
inline constexpr std::string_view kMalformedMessage = "malformed bridge message";
inline std::unexpected<std::string> malformed_message() {
  return std::unexpected(std::string(kMalformedMessage));
}

// The arguments of a page call as the page script sends them: the JSON text of the value.
std::expected<Payload, std::string> decode_args_text(std::string_view json_text);

// The bytes of a page call: the JSON text of an array of byte values, each 0 to 255.
std::expected<Payload, std::string> decode_byte_values(std::string_view json_text);

}  // namespace shell
