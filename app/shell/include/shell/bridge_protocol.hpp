#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/invocation.hpp"

namespace shell {

// What every backend's bridge speaks: the relay script posts {cmd, args: JSON text} or
// {cmd, bytes: [byte values]} to the reply-capable message handler of this name, in the
// script world of this name, and gets the result back as JSON text, or a rejection text.
inline constexpr const char* kBridgeHandler = "quorvelBridge";
inline constexpr const char* kBridgeWorld = "quorvel-bridge";
inline constexpr const char* kMalformedBridgeMessage = "malformed bridge message";

// The page's largest message, an api_fetch with its body and a session token, is under 2 KB;
// 64 KiB leaves ample room and keeps a page that posts megabytes from costing more than a
// glance at a length. A message over it is refused unread, as is one nested deeper than
// kMaxJsonDepth, before any command sees it.
inline constexpr std::size_t kMaxBridgeMessageBytes = 64 * 1024;
inline constexpr const char* kBridgeMessageTooLarge = "bridge message larger than 64 KiB";
inline constexpr const char* kBridgeMessageTooDeep = "bridge message nested deeper than 64 levels";

// The text with which a page that may not use the bridge is refused.
std::string not_allowed_text(std::string_view command);

// The bridge's two scripts, both for the main frame only, at the document's start:
// `page` defines window.quorvelShell.invoke(command, args) in the page's world; `relay`
// runs in kBridgeWorld, where the message handler is, and hands calls on to it once it has
// measured them. The relay must be added before the page's script.
struct BridgeScripts {
  std::string page;
  std::string relay;
};
BridgeScripts bridge_scripts();

// One decoded page message.
struct BridgeCall {
  std::string command;
  Payload payload;
};

// Decodes the parts of a message as the engine hands them over: the arguments as JSON
// text, or (taking precedence) the byte values as a JSON array. Either part over
// kMaxBridgeMessageBytes or nested too deeply is refused before it is parsed.
std::expected<BridgeCall, std::string> decode_bridge_call(
    std::string command, const std::optional<std::string>& args_json,
    const std::optional<std::string>& bytes_json);

}  // namespace shell
