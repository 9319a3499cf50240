// ASCII classes that the URL grammar is written in. Everything that decides the
// parse is ASCII, so the parser can work on UTF-8 bytes and treat every byte of a
// non-ASCII code point alike.
#pragma once

#include <string_view>

namespace url::detail {

constexpr bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}
constexpr bool is_ascii_upper_alpha(char c) {
  return c >= 'A' && c <= 'Z';
}
constexpr bool is_ascii_lower_alpha(char c) {
  return c >= 'a' && c <= 'z';
}
constexpr bool is_ascii_alpha(char c) {
  return is_ascii_upper_alpha(c) || is_ascii_lower_alpha(c);
}
constexpr bool is_ascii_alphanumeric(char c) {
  return is_ascii_alpha(c) || is_ascii_digit(c);
}
constexpr bool is_ascii_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr bool is_ascii_tab_or_newline(char c) {
  return c == '\t' || c == '\n' || c == '\r';
}
constexpr bool is_c0_control_or_space(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}
constexpr char to_ascii_lower(char c) {
  return is_ascii_upper_alpha(c) ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_ascii_lower(a[i]) != to_ascii_lower(b[i])) return false;
  }
  return true;
}

// Two code points, an ASCII letter and ":" or "|".
constexpr bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
// A Windows drive letter whose second code point is ":".
constexpr bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}
// Drive letter, then the end or one of "/", "\", "?", "#".
constexpr bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

constexpr bool is_forbidden_host_code_point(char c) {
  switch (c) {
    case '\0':
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}
constexpr bool is_forbidden_domain_code_point(char c) {
  const auto u = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || u <= 0x1F || c == '%' || u == 0x7F;
}

}  // namespace url::detail
