#include "utf8.hpp"

namespace url::detail {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Sequence {
  int continuation_bytes;
  unsigned char lower;  // bounds of the first continuation byte
  unsigned char upper;
};

// How a lead byte starts a sequence; continuation_bytes < 0 when it cannot lead.
constexpr Sequence sequence_for(unsigned char lead) {
  if (lead <= 0x7F) return {0, 0x80, 0xBF};
  if (lead >= 0xC2 && lead <= 0xDF) return {1, 0x80, 0xBF};
  if (lead == 0xE0) return {2, 0xA0, 0xBF};
  if (lead == 0xED) return {2, 0x80, 0x9F};  // no surrogates
  if (lead >= 0xE1 && lead <= 0xEF) return {2, 0x80, 0xBF};
  if (lead == 0xF0) return {3, 0x90, 0xBF};
  if (lead == 0xF4) return {3, 0x80, 0x8F};  // nothing above U+10FFFF
  if (lead >= 0xF1 && lead <= 0xF3) return {3, 0x80, 0xBF};
  return {-1, 0, 0};
}

// Length of the well-formed sequence at `pos`, or the negated length of the maximal
// ill-formed subpart there (at least one byte).
int sequence_length(std::string_view s, std::size_t pos) {
  const Sequence seq = sequence_for(static_cast<unsigned char>(s[pos]));
  if (seq.continuation_bytes < 0) return -1;
  unsigned char lower = seq.lower;
  unsigned char upper = seq.upper;
  for (int i = 1; i <= seq.continuation_bytes; ++i) {
    if (pos + i >= s.size()) return -i;
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if (b < lower || b > upper) return -i;
    lower = 0x80;
    upper = 0xBF;
  }
  return seq.continuation_bytes + 1;
}

}  // namespace

std::optional<std::string> replace_ill_formed_utf8(std::string_view input) {
  std::size_t pos = 0;
  while (pos < input.size()) {
    const int length = sequence_length(input, pos);
    if (length <= 0) break;
    pos += static_cast<std::size_t>(length);
  }
  if (pos == input.size()) return std::nullopt;

  std::string out(input.substr(0, pos));
  while (pos < input.size()) {
    const int length = sequence_length(input, pos);
    if (length > 0) {
      out.append(input.substr(pos, static_cast<std::size_t>(length)));
      pos += static_cast<std::size_t>(length);
    } else {
      out.append(kReplacement);
      pos += static_cast<std::size_t>(-length);
    }
  }
  return out;
}

}  // namespace url::detail
