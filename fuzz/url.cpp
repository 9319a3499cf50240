// The URL parser on any text, alone or against a base: it never crashes, and what it
// produces survives a round trip (the href of a parsed URL parses to the same URL).
#include <url/url.hpp>

#include <algorithm>
#include <optional>

#include "fuzz_check.hpp"

namespace {

void check_round_trip(const url::Url& parsed) {
  const std::string href = parsed.href();
  fuzz::check(
      std::ranges::all_of(href, [](char c) { return static_cast<unsigned char>(c) < 0x80; }),
      "an href is ASCII", href);
  auto again = url::parse(href);
  fuzz::check(again.has_value(), "an href parses", href);
  if (again->href() != href)
    fuzz::fail("an href parses to the same href", href + " -> " + again->href());
  fuzz::check(*again == parsed, "an href parses to the same URL", href);
}

}  // namespace

// The input is the text to parse, optionally followed by a NUL byte and a base URL.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto [input, base_text] = fuzz::split_at_nul(fuzz::text_of(data, size));
  std::optional<url::Url> base;
  if (!base_text.empty()) {
    if (auto parsed = url::parse(base_text)) {
      check_round_trip(*parsed);
      base = std::move(*parsed);
    }
  }
  auto parsed = url::parse(input, base ? &*base : nullptr);
  if (parsed) check_round_trip(*parsed);
  return 0;
}
