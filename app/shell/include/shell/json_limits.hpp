#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace shell {

// How deeply arrays and objects may nest in any JSON the program reads from outside: the
// page's messages, the service's answers, the session file. The page's deepest message
// nests three levels; the bound keeps every later walk over a value (writing it out,
// copying it, comparing it), which recurses once per level, far from the stack's end.
inline constexpr int kMaxJsonDepth = 64;

// How many values (object keys counted as values) a service answer or a session file may
// hold. A value the JSON library builds costs about a hundred bytes whatever its text (an
// empty array is two bytes of text): 5.6 million of them in a 16 MB answer took the
// program's peak memory from ~300 MB to 908 MB. The largest answer the service sends (the
// update check's, the sign-in's) holds a few dozen; 100,000 leaves a thousandfold room and
// keeps what any answer builds to ~10 MB, less than the 16 MiB body it may arrive in.
inline constexpr std::size_t kMaxJsonValues = 100'000;

// Whether text opens more than max_depth arrays or objects inside each other, brackets
// inside strings not counted. One pass with a counter, so it is safe on any input, JSON
// or not, however deep; it is meant to run before a parser builds anything.
bool nests_deeper_than(std::string_view text, int max_depth = kMaxJsonDepth);

// The first place where text goes past a bound, found in the same single pass: an array or
// object opened deeper than max_depth, or the value that is one more than max_values (each
// array, object, string and other token outside strings counts one). Meant, as the depth
// check above, to run before a parser builds anything.
struct JsonBreach {
  enum class Kind { depth, values };
  Kind kind;
  std::size_t offset;  // of the character that goes past the bound
};
namespace json_limits_detail {

// Characters of a number or of true, false and null: a run of them is one value.
inline bool is_token_character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
         c == '+' || c == '.';
}

}  // namespace json_limits_detail

// Defined here: the strict reader, which depends on the shell's headers alone, uses it.
inline std::optional<JsonBreach> json_limit_breach(std::string_view text,
                                                   int max_depth = kMaxJsonDepth,
                                                   std::size_t max_values = kMaxJsonValues) {
  int depth = 0;
  std::size_t values = 0;
  bool in_string = false;
  bool escaped = false;
  bool in_token = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    const bool token = json_limits_detail::is_token_character(c);
    const bool starts_value = c == '"' || c == '[' || c == '{' || (token && !in_token);
    in_token = token;
    if (starts_value && ++values > max_values) return JsonBreach{JsonBreach::Kind::values, i};
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > max_depth) return JsonBreach{JsonBreach::Kind::depth, i};
        break;
      case ']':
      case '}':
        // More closing than opening brackets is the parser's error to report; the count
        // never goes below the top level, so it cannot hide a later deep part.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return std::nullopt;
}

}  // namespace shell
