#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Removes characters with the Unicode White_Space property from both ends.
std::string_view trim_unicode(std::string_view text);

// Full Unicode lower-case mapping (not only ASCII).
std::string lower_unicode(std::string_view text);

bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8, every ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The text without any of its trailing "/" (all of them, not just one).
inline std::string_view trim_trailing_slashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

}  // namespace quorvel
