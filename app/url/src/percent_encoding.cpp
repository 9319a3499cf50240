/*
 * Percent-encodes and decodes byte strings using 256-entry tables built at compile time. Most
 * tables extend an earlier one, so a byte added to a base set reaches the sets derived from it.
 * Callers pick a table through encode_set and pass it to the encoders, which append to the
 * caller's string; decoding needs no table.
 */
#include "percent_encoding.hpp"

#include <url/url.hpp>

#include "code_points.hpp"

namespace url::detail {
namespace {

// Takes the set by value, so the base table stays unchanged. The cast keeps a negative char from
// becoming a huge index.
constexpr EncodeSet with(EncodeSet set, std::string_view extra) {
  for (char c : extra) set[static_cast<unsigned char>(c)] = true;
  return set;
}

constexpr EncodeSet make_c0_control() {
  EncodeSet set{};
  // Bytes from 0x80 up are included, so multi-byte UTF-8 is encoded byte by byte: C3 A9 becomes
  // "%C3%A9".
  for (int b = 0; b < 256; ++b) set[b] = b <= 0x1F || b > 0x7E;
  return set;
}

constexpr EncodeSet kC0Control = make_c0_control();
constexpr EncodeSet kFragment = with(kC0Control, " \"<>`");
constexpr EncodeSet kQuery = with(kC0Control, " \"#<>");
constexpr EncodeSet kSpecialQuery = with(kQuery, "'");
constexpr EncodeSet kPath = with(kQuery, "?^`{}");
constexpr EncodeSet kUserinfo = with(kPath, "/:;=@[\\]|");
// First set in this chain to include '%': here "%20" becomes "%2520", while the path and userinfo
// sets leave it intact.
constexpr EncodeSet kComponent = with(kUserinfo, "$%&+,");

constexpr EncodeSet make_query_value() {
  EncodeSet set{};
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    set[b] = !(is_ascii_alphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~');
  }
  return set;
}
constexpr EncodeSet kQueryValue = make_query_value();

constexpr char kUpperHex[] = "0123456789ABCDEF";

}  // namespace

const EncodeSet& encode_set(EncodeSetName name) {
  switch (name) {
    case EncodeSetName::c0_control:
      return kC0Control;
    case EncodeSetName::fragment:
      return kFragment;
    case EncodeSetName::query:
      return kQuery;
    case EncodeSetName::special_query:
      return kSpecialQuery;
    case EncodeSetName::path:
      return kPath;
    case EncodeSetName::userinfo:
      return kUserinfo;
    case EncodeSetName::component:
      return kComponent;
    case EncodeSetName::query_value:
      return kQueryValue;
  }
  // Reached only when the value matches no enumerator.
  return kC0Control;
}

void percent_encode_byte(char c, const EncodeSet& set, std::string& out) {
  if (!in_set(set, c)) {
    out.push_back(c);
    return;
  }
  const auto b = static_cast<unsigned char>(c);
  out.push_back('%');
  out.push_back(kUpperHex[b >> 4]);
  out.push_back(kUpperHex[b & 0xF]);
}

void percent_encode(std::string_view input, const EncodeSet& set, std::string& out) {
  for (char c : input) percent_encode_byte(c, set, out);
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    const char c = input[i];
    // Needs two characters after the '%', so a trailing "%4" is copied literally.
    if (c == '%' && i + 2 < input.size() && is_ascii_hex_digit(input[i + 1]) &&
        is_ascii_hex_digit(input[i + 2])) {
      // For "%41" this gives 4 * 16 + 1 = 65, 'A'. Output is not rescanned, so "%2541" yields
      // "%41".
      out.push_back(static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace url::detail

namespace url {

std::string percent_decode(std::string_view input) {
  return detail::percent_decode(input);
}

std::string encode_query_value(std::string_view value) {
  std::string out;
  // A minimum only: each encoded byte takes three characters.
  out.reserve(value.size());
  detail::percent_encode(value, detail::encode_set(detail::EncodeSetName::query_value), out);
  return out;
}

}  // namespace url
