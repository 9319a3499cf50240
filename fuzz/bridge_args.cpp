// The arguments of a page call: the JSON text the page script posts, which a hostile page
// can replace with any text. Decoded arguments go back out as JSON text.
#include "fuzz_check.hpp"
#include "shell/bridge_protocol.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  auto payload = shell::decode_bridge_call("cmd", std::string(text), std::nullopt);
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
