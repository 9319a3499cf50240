#include "shell/bridge_protocol.hpp"

#include <cstdint>

#include "shell/json_limits.hpp"

namespace shell {

namespace {

// Arguments travel as JSON text and results come back as JSON text: the engines' own
// conversion of message values keeps neither member order nor integer types, and drops
// binary data. Byte payloads travel as an array of byte values. Rejections reach the page
// as the plain text, whatever the engine wraps it in.
//
// The message handler lives in a script world of the program's own, not in the page's: no
// script of a page can reach it, only the relay below, which runs in the main frame alone.
// A frame inside the page (of any origin, sandboxed or not) therefore has no way to send a
// message, and a page that posts megabytes is refused by the relay before anything leaves
// the web process. The two worlds share the document, and a custom event's text detail is
// the same string in both, so calls and answers travel as events on the document, each as
// "<id>:<JSON text>". The engine runs the two worlds' scripts in no set order, so each
// announces itself to the other (HELLO from the page, READY from the relay) and calls made
// before the relay is there wait for it.
constexpr const char* kPageScript = R"js((() => {
  const waiting = new Map();
  const queued = [];
  let relay = false;
  let next = 0;
  const send = (detail) => document.dispatchEvent(new CustomEvent("CALL", { detail }));
  document.addEventListener("READY", () => {
    if (relay) return;
    relay = true;
    queued.splice(0).forEach(send);
  });
  document.addEventListener("ANSWER", (event) => {
    const text = event.detail;
    if (typeof text !== "string") return;
    const colon = text.indexOf(":");
    const id = text.slice(0, colon);
    const call = waiting.get(id);
    if (colon < 1 || !call) return;
    waiting.delete(id);
    const outcome = JSON.parse(text.slice(colon + 1));
    if (typeof outcome.error === "string") return call.reject(outcome.error);
    try {
      call.resolve(JSON.parse(outcome.json));
    } catch (error) {
      call.reject(error);
    }
  });
  const message = (cmd, args) => {
    if (args instanceof ArrayBuffer) return { cmd, bytes: Array.from(new Uint8Array(args)) };
    if (ArrayBuffer.isView(args)) {
      return { cmd, bytes: Array.from(new Uint8Array(args.buffer, args.byteOffset, args.byteLength)) };
    }
    const json = JSON.stringify(args === undefined ? {} : args);
    return { cmd, args: json === undefined ? "null" : json };
  };
  const invoke = (cmd, args) =>
    new Promise((resolve, reject) => {
      const id = String(++next);
      waiting.set(id, { resolve, reject });
      const detail = id + ":" + JSON.stringify(message(cmd, args));
      if (relay) send(detail);
      else queued.push(detail);
    });
  const shell = window.quorvelShell || {};
  shell.invoke = invoke;
  window.quorvelShell = shell;
  document.dispatchEvent(new CustomEvent("HELLO"));
})();
)js";

// The relay, in the program's own world of the main frame only. It measures a call before
// it reads it: the engine copies whatever is posted into the program's process.
constexpr const char* kRelayScript = R"js((() => {
  const channel = window.webkit.messageHandlers.HANDLER;
  const textOf = (reason) =>
    reason && typeof reason.message === "string" ? reason.message : String(reason);
  document.addEventListener("CALL", (event) => {
    const text = event.detail;
    if (typeof text !== "string") return;
    const colon = text.indexOf(":");
    if (colon < 1 || colon > 16) return;
    const id = text.slice(0, colon);
    const answer = (outcome) =>
      document.dispatchEvent(new CustomEvent("ANSWER", { detail: id + ":" + JSON.stringify(outcome) }));
    if (text.length - colon - 1 > LIMIT) return answer({ error: TOO_LARGE });
    let call;
    try {
      call = JSON.parse(text.slice(colon + 1));
    } catch {
      return answer({ error: MALFORMED });
    }
    channel.postMessage(call).then(
      (json) => answer({ json }),
      (reason) => answer({ error: textOf(reason) }),
    );
  });
  const announce = () => document.dispatchEvent(new CustomEvent("READY"));
  document.addEventListener("HELLO", announce);
  announce();
})();
)js";

void replace_all(std::string& text, std::string_view word, std::string_view value) {
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + value.size()))
    text.replace(at, word.size(), value);
}

std::string filled(std::string script) {
  replace_all(script, "\"CALL\"", "\"quorvel-bridge-call\"");
  replace_all(script, "\"ANSWER\"", "\"quorvel-bridge-answer\"");
  replace_all(script, "\"HELLO\"", "\"quorvel-bridge-hello\"");
  replace_all(script, "\"READY\"", "\"quorvel-bridge-ready\"");
  replace_all(script, "HANDLER", kBridgeHandler);
  replace_all(script, "LIMIT", std::to_string(kMaxBridgeMessageBytes));
  replace_all(script, "TOO_LARGE", Json(kBridgeMessageTooLarge).dump());
  replace_all(script, "MALFORMED", Json(kMalformedBridgeMessage).dump());
  return script;
}

// Only what has passed check_limits is parsed.
std::optional<Json> parse_json(const std::string& text) {
  // The JSON library ends its input at a NUL byte, so "{}\0anything" would pass as {}; no
  // JSON text holds one (it is escaped inside strings).
  if (text.find('\0') != std::string::npos) return std::nullopt;
  auto parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

std::expected<void, std::string> check_limits(const std::string& text) {
  if (text.size() > kMaxBridgeMessageBytes) return std::unexpected(kBridgeMessageTooLarge);
  if (nests_deeper_than(text)) return std::unexpected(kBridgeMessageTooDeep);
  return {};
}

std::expected<Payload, std::string> decode_bytes(const std::string& json) {
  if (auto within = check_limits(json); !within) return std::unexpected(within.error());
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

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " is not allowed from this page";
}

BridgeScripts bridge_scripts() {
  return {filled(kPageScript), filled(kRelayScript)};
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
  if (auto within = check_limits(*args_json); !within) return std::unexpected(within.error());
  auto json = parse_json(*args_json);
  if (!json) return std::unexpected(kMalformedBridgeMessage);
  return BridgeCall{std::move(command), Payload(std::move(*json))};
}

}  // namespace shell
