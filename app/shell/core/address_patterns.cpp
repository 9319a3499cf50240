/*
 * Matches an address whole or, for a pattern ending in "*", by prefix; a lone "*" allows every
 * address.
 */
#include "shell/address_patterns.hpp"

namespace shell {

bool opener_allows(std::string_view address, const std::vector<std::string>& patterns) {
  for (const auto& pattern : patterns) {
    std::string_view prefix = pattern;
    if (!prefix.ends_with('*')) {
      if (address == prefix) return true;
      continue;
    }
    prefix.remove_suffix(1);
    if (address.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace shell
