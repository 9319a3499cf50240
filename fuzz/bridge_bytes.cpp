// The bytes of a page call: the JSON text of the posted array of byte values, which a
// hostile page can fill with anything. Every decoded byte is the number that was sent.
#include <string>

#include "fuzz_check.hpp"
#include "shell/bridge_protocol.hpp"
#include "shell/json_limits.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  auto payload = shell::decode_bridge_call("cmd", std::nullopt, std::string(text));
  if (text.size() > shell::kMaxBridgeMessageBytes || shell::nests_deeper_than(text)) {
    fuzz::check(!payload && payload.error() != shell::kMalformedBridgeMessage,
                "a message past the limits is refused as such");
    return 0;
  }
  if (!payload) {
    fuzz::check(payload.error() == shell::kMalformedBridgeMessage, "one text for a bad message",
                payload.error());
    return 0;
  }
  const auto* bytes = std::get_if<shell::Bytes>(&payload->payload);
  fuzz::check(bytes != nullptr, "byte values decode to bytes");
  auto sent = shell::Json::parse(text);
  fuzz::check(sent.is_array() && sent.size() == bytes->size(), "one byte per value sent", text);
  for (std::size_t i = 0; i < bytes->size(); ++i) {
    if (!(sent[i] == shell::Json((*bytes)[i]))) fuzz::fail("each byte is the value sent", text);
  }
  return 0;
}
