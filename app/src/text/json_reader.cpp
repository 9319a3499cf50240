/*
 * Turns JSON text into shell::Json values in one forward pass by recursive descent. The public
 * read_value first has the remaining text checked against the limits, then picks a reader by the
 * first character; arrays and objects call back into the private read_value with a depth one
 * higher. Characters are consumed through take(), which keeps offset, line and column in step, so
 * an error can name the place just by being built at the moment of failure. Failures travel up as
 * std::unexpected, and callers pass them on unchanged. The first failure therefore ends the whole
 * reading.
 */
#include "text/json_reader.hpp"

#include <locale.h>
#include <stdlib.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

#include <cerrno>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "shell/json_limits.hpp"

namespace quorvel {

namespace {

// Shared with every other reader of outside JSON; reading recurses once per level.
constexpr int kMaxDepth = shell::kMaxJsonDepth;

// These four are the white space JSON allows. std::isspace would also accept vertical tab and form
// feed, and depends on the locale.
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Does not check cp: read_string passes no surrogate and nothing above 0x10FFFF. The lead byte
// carries the top bits and each following byte six more. For example 0x20AC takes the three-byte
// branch and gives E2 82 AC.
void append_utf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Whether a number that does not fit a double is below 1 in magnitude, so that it is too
// small rather than too large. The literal has JSON's shape: [-]digits[.digits][e[+-]digits].
// The value of a literal that follows JSON's number grammar, under the C locale's rules
// whatever locale the toolkit set for the process (some write decimals with a comma). None
// when it is too large for a double; one too small reads as zero or the nearest subnormal,
// as it does everywhere else JSON is read. strtod_l because floating-point from_chars is
// missing from Apple's C++ library on the macOS versions the program supports.
std::optional<double> read_double(std::string_view literal) {
  // Created on the first call and kept for the life of the process, so it is not rebuilt for each
  // number.
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t{});
  // A string_view need not end in a NUL, and strtod_l reads until something stops it, so it gets a
  // terminated copy.
  const std::string text(literal);
  // strtod_l sets errno on a range error but does not clear it on success, so an older ERANGE
  // would otherwise be taken for this call's.
  errno = 0;
  char* end = nullptr;
  const double value = strtod_l(text.c_str(), &end, c_locale);
  if (end != text.c_str() + text.size()) return std::nullopt;
  // ERANGE can be set for results that are too small as well, so infinity tells the cases apart:
  // 1e400 gives none, while 1e-400 is returned as zero.
  if (errno == ERANGE && std::isinf(value)) return std::nullopt;
  return value;
}

}  // namespace

// Moves the reader past white space, line breaks included, so an error built after a peek is
// placed after that space. At the end of the text it returns none, which compares unequal to any
// character; tests such as peek() == ']' rely on that.
std::optional<char> JsonReader::peek() {
  while (offset_ < text_.size() && is_space(text_[offset_])) take();
  if (offset_ >= text_.size()) return std::nullopt;
  return text_[offset_];
}

// Does no bounds check: the caller must know that a character is left, from peek() or by comparing
// offset_. Columns count bytes, so a two-byte UTF-8 character advances the column by two.
char JsonReader::take() {
  char c = text_[offset_++];
  if (c == '\n') {
    ++line_;
    // The line break itself leaves the column at 0, so the first character of the new line becomes
    // column 1.
    column_ = 0;
  } else {
    ++column_;
  }
  return c;
}

std::string JsonReader::error(std::string_view message) const {
  return std::string(message) + " at line " + std::to_string(line_) + " column " +
         std::to_string(column_);
}

// The flag makes the scan happen once per reader. Without it, a caller reading many members
// through this method would have the rest of the text scanned again for each value.
std::expected<shell::Json, std::string> JsonReader::read_value() {
  if (!limits_checked_) {
    limits_checked_ = true;
    if (auto within = check_limits(); !within) return std::unexpected(within.error());
  }
  return read_value(0);
}

// peek() leaves the first character in place, and the readers for objects, arrays, literals and
// numbers take it themselves. Strings differ: read_string starts after the opening quote, so the
// quote is taken here.
std::expected<shell::Json, std::string> JsonReader::read_value(int depth) {
  auto next = peek();
  if (!next) return std::unexpected(error("EOF while parsing a value"));
  switch (*next) {
    case '{':
      return read_object(depth);
    case '[':
      return read_array(depth);
    case '"': {
      take();
      auto text = read_string();
      if (!text) return std::unexpected(text.error());
      return shell::Json(*text);
    }
    case 't':
      return read_literal("true", true);
    case 'f':
      return read_literal("false", false);
    case 'n':
      return read_literal("null", nullptr);
    default:
      if (*next == '-' || (*next >= '0' && *next <= '9')) return read_number();
      take();
      return std::unexpected(error("expected value"));
  }
}

// Compares the whole word, first letter included. What follows is left to the caller: "truex"
// yields true here and the "x" is refused by whoever reads on.
std::expected<shell::Json, std::string> JsonReader::read_literal(std::string_view word,
                                                                 shell::Json value) {
  for (char expected : word) {
    if (offset_ >= text_.size()) return std::unexpected(error("EOF while parsing a value"));
    if (take() != expected) return std::unexpected(error("expected ident"));
  }
  return value;
}

// Walks the literal by JSON's grammar first and converts afterwards, so the conversion functions
// never see forms they would accept but JSON does not, such as "1." or "0x10". The caller must
// have seen "-" or a digit, which is why the first access needs no bounds check.
std::expected<shell::Json, std::string> JsonReader::read_number() {
  std::size_t start = offset_;
  auto digits = [this] {
    std::size_t n = 0;
    while (offset_ < text_.size() && text_[offset_] >= '0' && text_[offset_] <= '9') {
      take();
      ++n;
    }
    return n;
  };
  bool integral = true;
  if (text_[offset_] == '-') take();
  if (offset_ < text_.size() && text_[offset_] == '0') {
    // A leading zero stands alone: of "01" only the 0 is read, and the 1 then fails in the caller
    // as an unexpected character.
    take();
  } else if (digits() == 0) {
    return std::unexpected(error("invalid number"));
  }
  if (offset_ < text_.size() && text_[offset_] == '.') {
    integral = false;
    take();
    if (digits() == 0) return std::unexpected(error("invalid number"));
  }
  if (offset_ < text_.size() && (text_[offset_] == 'e' || text_[offset_] == 'E')) {
    integral = false;
    take();
    if (offset_ < text_.size() && (text_[offset_] == '+' || text_[offset_] == '-')) take();
    if (digits() == 0) return std::unexpected(error("invalid number"));
  }
  std::string_view literal = text_.substr(start, offset_ - start);
  if (integral) {
    // Tries the exact types before double. 9223372036854775808 is one too large for int64 and
    // becomes a uint64; 18446744073709551616 fits neither and falls through to a double, as does a
    // negative number below the int64 range.
    std::int64_t signed_value = 0;
    auto [end, ec] = std::from_chars(literal.begin(), literal.end(), signed_value);
    if (ec == std::errc() && end == literal.end()) return shell::Json(signed_value);
    std::uint64_t unsigned_value = 0;
    auto [uend, uec] = std::from_chars(literal.begin(), literal.end(), unsigned_value);
    if (uec == std::errc() && uend == literal.end()) return shell::Json(unsigned_value);
  }
  auto real = read_double(literal);
  if (!real) return std::unexpected(error("number out of range"));
  return shell::Json(*real);
}

// Takes exactly four hex digits, the highest first, so the result is at most 0xFFFF. "00e9" builds
// 0, 0, 0xE, 0xE9.
std::expected<unsigned, std::string> JsonReader::read_hex4() {
  unsigned value = 0;
  for (int i = 0; i < 4; ++i) {
    if (offset_ >= text_.size()) return std::unexpected(error("EOF while parsing a string"));
    char c = take();
    value <<= 4;
    if (c >= '0' && c <= '9') {
      value |= static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      value |= static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      value |= static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::unexpected(error("invalid escape"));
    }
  }
  return value;
}

// Bytes other than the quote, the backslash and control characters are copied as they are.
std::expected<std::string, std::string> JsonReader::read_string() {
  std::string out;
  for (;;) {
    if (offset_ >= text_.size()) return std::unexpected(error("EOF while parsing a string"));
    char c = take();
    if (c == '"') return out;
    // char may be signed, and then every byte from 0x80 up would be negative and pass for a
    // control character without the cast.
    if (static_cast<unsigned char>(c) < 0x20)
      return std::unexpected(
          error("control character (\\u0000-\\u001F) found while parsing a string"));
    if (c != '\\') {
      out += c;
      continue;
    }
    if (offset_ >= text_.size()) return std::unexpected(error("EOF while parsing a string"));
    switch (char e = take()) {
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case '/':
        out += '/';
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        auto unit = read_hex4();
        if (!unit) return std::unexpected(unit.error());
        unsigned cp = *unit;
        if (cp >= 0xDC00 && cp <= 0xDFFF)
          return std::unexpected(error("lone leading surrogate in hex escape"));
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          // Looks at both characters before taking either; offset_ + 1 must be inside the text for
          // the second look.
          if (offset_ + 1 >= text_.size() || text_[offset_] != '\\' || text_[offset_ + 1] != 'u')
            return std::unexpected(error("unexpected end of hex escape"));
          take();
          take();
          auto low = read_hex4();
          if (!low) return std::unexpected(low.error());
          if (*low < 0xDC00 || *low > 0xDFFF)
            return std::unexpected(error("invalid unicode code point"));
          cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
        }
        append_utf8(out, cp);
        break;
      }
      default:
        (void)e;
        return std::unexpected(error("invalid escape"));
    }
  }
}

std::expected<shell::Json, std::string> JsonReader::read_array(int depth) {
  // The outermost container has depth 0, so exactly kMaxDepth nested levels are accepted.
  if (depth >= kMaxDepth) return std::unexpected(error("recursion limit exceeded"));
  take();  // [
  shell::Json array = shell::Json::array();
  if (peek() == ']') {
    take();
    return array;
  }
  for (;;) {
    auto item = read_value(depth + 1);
    if (!item) return item;
    array.push_back(std::move(*item));
    auto next = peek();
    if (!next) return std::unexpected(error("EOF while parsing a list"));
    take();
    if (*next == ']') return array;
    if (*next != ',') return std::unexpected(error("expected `,` or `]`"));
    // Looked for here so that "[1,]" is reported as a trailing comma; read_value would only say
    // that it expected a value.
    if (peek() == ']') {
      take();
      return std::unexpected(error("trailing comma"));
    }
  }
}

// Leaves the "{" for read_members to take. Every key is accepted, and a repeated one overwrites
// the earlier value, so {"a":1,"a":2} gives 2.
std::expected<shell::Json, std::string> JsonReader::read_object(int depth) {
  if (depth >= kMaxDepth) return std::unexpected(error("recursion limit exceeded"));
  shell::Json object = shell::Json::object();
  auto read = read_members([](const std::string&) -> Step { return {}; },
                           [&](const std::string& key) -> Step {
                             // Calls the private overload with the depth, since the public one
                             // would start again at 0 and the nesting would go uncounted.
                             auto value = read_value(depth + 1);
                             if (!value) return std::unexpected(value.error());
                             object[key] = std::move(*value);
                             return {};
                           });
  if (!read) return std::unexpected(read.error());
  return object;
}

JsonReader::Step JsonReader::read_members(
    const std::function<Step(const std::string& key)>& on_key,
    const std::function<Step(const std::string& key)>& read_member) {
  take();  // {
  if (peek() == '}') {
    take();
    return {};
  }
  for (;;) {
    auto quote = peek();
    if (!quote) return std::unexpected(error("EOF while parsing an object"));
    take();
    if (*quote != '"') return std::unexpected(error("key must be a string"));
    auto key = read_string();
    if (!key) return std::unexpected(key.error());
    // Runs before the colon is read, so an error that on_key builds with error() points at the
    // key's closing quote.
    if (auto seen = on_key(*key); !seen) return seen;
    auto colon = peek();
    if (!colon) return std::unexpected(error("EOF while parsing an object"));
    take();
    if (*colon != ':') return std::unexpected(error("expected `:`"));
    if (auto read = read_member(*key); !read) return read;
    auto next = peek();
    if (!next) return std::unexpected(error("EOF while parsing an object"));
    take();
    if (*next == '}') return {};
    if (*next != ',') return std::unexpected(error("expected `,` or `}`"));
    if (peek() == '}') {
      take();
      return std::unexpected(error("trailing comma"));
    }
  }
}

JsonReader::Step JsonReader::check_limits() const {
  // The breach offset counts from the reader's current position, hence the sum with offset_ below.
  // A copy walks there to count lines and columns, and this reader stays where it is.
  auto breach = shell::json_limit_breach(text_.substr(offset_));
  if (!breach) return {};
  // Where the reader would be when it met that character: the line and column it counts.
  JsonReader at = *this;
  while (at.offset_ < offset_ + breach->offset) at.take();
  return std::unexpected(at.error(breach->kind == shell::JsonBreach::Kind::depth
                                      ? "recursion limit exceeded"
                                      : "value limit exceeded"));
}

// Drops the error text, for callers that only need to know whether the text is one value. at_end()
// skips trailing white space first, so "1 " is accepted and "1 2" is not.
std::optional<shell::Json> read_one_json_value(std::string_view text) {
  JsonReader reader(text);
  auto value = reader.read_value();
  if (!value || !reader.at_end()) return std::nullopt;
  return std::move(*value);
}

}  // namespace quorvel
