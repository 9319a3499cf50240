#include "shell/bridge_message.hpp"

#include <cstdint>
#include <optional>

namespace shell {

namespace {

std::optional<Json> parse_json(std::string_view text) {
  // The JSON library ends its input at a NUL byte, so "{}\0anything" would pass as {}; no
  // JSON text holds one (it is escaped inside strings).
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  auto parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

}  // namespace

std::expected<Payload, std::string> decode_args_text(std::string_view json_text) {
  auto json = parse_json(json_text);
  if (!json) return malformed_message();
  return Payload(std::move(*json));
}

std::expected<Payload, std::string> decode_byte_values(std::string_view json_text) {
  auto values = parse_json(json_text);
  if (!values || !values->is_array()) return malformed_message();
  Bytes data;
  data.reserve(values->size());
  for (const auto& value : *values) {
    // Compared at the JSON number's full width: a narrower read would wrap 4294967301 to 5.
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 255) return malformed_message();
    data.push_back(static_cast<std::uint8_t>(value.get<std::uint64_t>()));
  }
  return Payload(std::move(data));
}

}  // namespace shell
