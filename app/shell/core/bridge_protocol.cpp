#include "shell/bridge_protocol.hpp"

#include <cstdint>

namespace shell {

namespace {

// Arguments travel as JSON text and results come back as JSON text: the engines' own
// conversion of message values keeps neither member order nor integer types, and drops
// binary data. Byte payloads travel as an array of byte values. Rejections reach the page
// as the plain text, whatever the engine wraps it in.
constexpr const char* kScript = R"js((() => {
  const channel = window.webkit.messageHandlers.quorvelBridge;
  const textOf = (reason) =>
    reason && typeof reason.message === "string" ? reason.message : String(reason);
  const message = (cmd, args) => {
    if (args instanceof ArrayBuffer) return { cmd, bytes: Array.from(new Uint8Array(args)) };
    if (ArrayBuffer.isView(args)) {
      return { cmd, bytes: Array.from(new Uint8Array(args.buffer, args.byteOffset, args.byteLength)) };
    }
    const json = JSON.stringify(args === undefined ? {} : args);
    return { cmd, args: json === undefined ? "null" : json };
  };
  const invoke = (cmd, args) =>
    channel.postMessage(message(cmd, args)).then(
      (json) => JSON.parse(json),
      (reason) => {
        throw textOf(reason);
      },
    );
  const shell = window.quorvelShell || {};
  shell.invoke = invoke;
  window.quorvelShell = shell;
})();
)js";

std::optional<Json> parse_json(const std::string& text) {
  // The JSON library ends its input at a NUL byte, so "{}\0anything" would pass as {}; no
  // JSON text holds one (it is escaped inside strings).
  if (text.find('\0') != std::string::npos) return std::nullopt;
  auto parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

std::expected<Payload, std::string> decode_bytes(const std::string& json) {
  auto values = parse_json(json);
  if (!values || !values->is_array()) return std::unexpected(kMalformedBridgeMessage);
  Bytes data;
  data.reserve(values->size());
  for (const auto& value : *values) {
    // Compared at the JSON number's full width: a narrower read would wrap 4294967301 to 5.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 255)
      return std::unexpected(kMalformedBridgeMessage);
    data.push_back(static_cast<std::uint8_t>(value.get<std::uint64_t>()));
  }
  return Payload(std::move(data));
}

}  // namespace

std::string bridge_script() {
  return kScript;
}

std::expected<BridgeCall, std::string> decode_bridge_call(
    std::string command, const std::optional<std::string>& args_json,
    const std::optional<std::string>& bytes_json) {
  if (bytes_json) {
    auto bytes = decode_bytes(*bytes_json);
    if (!bytes) return std::unexpected(bytes.error());
    return BridgeCall{std::move(command), std::move(*bytes)};
  }
  if (!args_json) return std::unexpected(kMalformedBridgeMessage);
  auto json = parse_json(*args_json);
  if (!json) return std::unexpected(kMalformedBridgeMessage);
  return BridgeCall{std::move(command), Payload(std::move(*json))};
}

}  // namespace shell
