// The arguments of a page call: the JSON text the page script posts, which a hostile page
// can replace with any text. Decoded arguments go back out as JSON text; a text past the
// size or nesting limit is refused with its own message. Run with inputs longer than the
// size limit (fuzz/run.sh), so both sides of both limits are reached.
#include <string>

#include "fuzz_check.hpp"
#include "shell/bridge_protocol.hpp"
#include "shell/json_limits.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  auto payload = shell::decode_bridge_call("cmd", std::string(text), std::nullopt);
  if (text.size() > shell::kMaxBridgeMessageBytes) {
    fuzz::check(!payload && payload.error() == shell::kBridgeMessageTooLarge,
                "a message over the size limit is refused as such");
    return 0;
  }
  if (shell::nests_deeper_than(text)) {
    fuzz::check(!payload && payload.error() == shell::kBridgeMessageTooDeep,
                "a message nested too deeply is refused as such");
    return 0;
  }
  if (!payload) {
    fuzz::check(payload.error() == shell::kMalformedBridgeMessage, "one text for a bad message",
                payload.error());
    return 0;
  }
  fuzz::check(text.find('\0') == std::string_view::npos, "arguments are the whole text", text);
  const auto* json = std::get_if<shell::Json>(&payload->payload);
  fuzz::check(json != nullptr, "arguments decode to JSON");
  (void)json->dump(-1, ' ', false, shell::Json::error_handler_t::strict);
  return 0;
}
