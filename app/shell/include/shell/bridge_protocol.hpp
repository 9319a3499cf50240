#pragma once

#include <expected>
#include <optional>
#include <string>

#include "shell/invocation.hpp"

namespace shell {

// What every backend's bridge speaks: the page script posts {cmd, args: JSON text} or
// {cmd, bytes: [byte values]} to the reply-capable message handler of this name and gets
// the result back as JSON text, or a rejection text.
inline constexpr const char* kBridgeHandler = "quorvelBridge";
inline constexpr const char* kMalformedBridgeMessage = "malformed bridge message";

// The page side of the bridge: defines window.quorvelShell.invoke(command, args).
std::string bridge_script();

// One decoded page message.
struct BridgeCall {
  std::string command;
  Payload payload;
};

// Decodes the parts of a message as the engine hands them over: the arguments as JSON
// text, or (taking precedence) the byte values as a JSON array.
std::expected<BridgeCall, std::string> decode_bridge_call(
    std::string command, const std::optional<std::string>& args_json,
    const std::optional<std::string>& bytes_json);

}  // namespace shell
