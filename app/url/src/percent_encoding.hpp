// Percent-encode sets, percent-encoding and percent-decoding of UTF-8 bytes.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace url::detail {

// One flag per byte value: true means "encode this byte".
using EncodeSet = std::array<bool, 256>;

enum class EncodeSetName {
  c0_control,
  fragment,
  query,
  special_query,
  path,
  userinfo,
  component,
  query_value,  // only letters, digits and "-._~" stay as they are
};

const EncodeSet& encode_set(EncodeSetName name);

inline bool in_set(const EncodeSet& set, char c) {
  return set[static_cast<unsigned char>(c)];
}

// Appends `c` to `out`, as "%XX" when it is in `set`.
void percent_encode_byte(char c, const EncodeSet& set, std::string& out);
// Appends `input` to `out`, encoding every byte that is in `set`.
void percent_encode(std::string_view input, const EncodeSet& set, std::string& out);

// "%XX" with two hex digits becomes that byte; any other "%" stays as it is.
std::string percent_decode(std::string_view input);

}  // namespace url::detail
