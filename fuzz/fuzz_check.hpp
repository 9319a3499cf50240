// What every fuzz target shares: the input as text, and a property check that stops the
// run with a message, so the fuzzer keeps the input as a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace fuzz {

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Splits the input at its first NUL byte; the second part is empty when there is none.
inline std::pair<std::string_view, std::string_view> split_at_nul(std::string_view input) {
  auto at = input.find('\0');
  if (at == std::string_view::npos) return {input, {}};
  return {input.substr(0, at), input.substr(at + 1)};
}

[[noreturn]] inline void fail(const char* property, std::string_view detail) {
  std::fprintf(stderr, "property failed: %s\n  %.*s\n", property, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

inline void check(bool holds, const char* property, std::string_view detail = {}) {
  if (!holds) fail(property, detail);
}

}  // namespace fuzz
