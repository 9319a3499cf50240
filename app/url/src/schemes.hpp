// The special schemes and their default ports.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace url::detail {

struct SpecialScheme {
  std::string_view name;
  std::optional<std::uint32_t> default_port;
};

inline constexpr SpecialScheme kSpecialSchemes[] = {
    {"ftp", 21}, {"file", std::nullopt}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443},
};

// The comparison is exact and case-sensitive, so "HTTP" does not match; pass the scheme in lower
// case.
constexpr bool is_special_scheme(std::string_view scheme) {
  for (const SpecialScheme& special : kSpecialSchemes) {
    if (special.name == scheme) return true;
  }
  return false;
}

// An empty result has two meanings: "file", which is special but has no port, or a scheme outside
// the table. Use is_special_scheme to tell them apart.
constexpr std::optional<std::uint32_t> default_port(std::string_view scheme) {
  for (const SpecialScheme& special : kSpecialSchemes) {
    if (special.name == scheme) return special.default_port;
  }
  return std::nullopt;
}

}  // namespace url::detail
