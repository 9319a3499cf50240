/*
 * Trims, lower-cases, checks and repairs UTF-8 text with ICU. Except for lower-casing, which
 * converts through UTF-16, the work is done by stepping over the bytes one code point at a time.
 * Offsets are int32_t, as ICU's macros expect, so a text must be shorter than 2 GiB.
 */
#include "text/text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace quorvel {

namespace {

// Decodes the code point at offset; -1 for an ill-formed sequence (offset still advances).
UChar32 next_code_point(std::string_view text, int32_t& offset) {
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), offset, static_cast<int32_t>(text.size()),
          c);
  return c;
}

}  // namespace

// The result is a view into the caller's text, valid only as long as that is. An ill-formed
// sequence counts as content and stops the trimming; text that is all white space gives an empty
// view.
std::string_view trim_unicode(std::string_view text) {
  int32_t start = 0;
  const auto size = static_cast<int32_t>(text.size());
  while (start < size) {
    int32_t after = start;
    UChar32 c = next_code_point(text, after);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    start = after;
  }
  int32_t end = size;
  while (end > start) {
    int32_t before = end;
    UChar32 c = 0;
    // Steps before back to the start of the previous code point, and never past start.
    U8_PREV(reinterpret_cast<const uint8_t*>(text.data()), start, before, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = before;
  }
  return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

std::string lower_unicode(std::string_view text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result independent of the user's language; under Turkish rules "I"
  // would become a dotless i.
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  int32_t offset = 0;
  while (offset < static_cast<int32_t>(bytes.size())) {
    if (next_code_point(bytes, offset) < 0) return false;
  }
  return true;
}

// Each ill-formed sequence becomes one U+FFFD: the bytes 61 FF 62 give 61 EF BF BD 62. The output
// can therefore outgrow the reserved size.
std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  int32_t offset = 0;
  while (offset < static_cast<int32_t>(bytes.size())) {
    int32_t start = offset;
    if (next_code_point(bytes, offset) < 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(
          bytes.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
    }
  }
  return out;
}

}  // namespace quorvel
