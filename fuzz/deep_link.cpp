// Deep links and start arguments as any other program or page may hand them over: a web
// address is kept as it is, and anything else either resolves to nothing or to an address
// under the app's own origin.
#include "desktop/deep_link.hpp"

#include "fuzz_check.hpp"
#include "text/text.hpp"
#include "url/url.hpp"

namespace {

constexpr std::string_view kOrigin = "https://quorvel.app";

bool is_web_address(std::string_view text) {
  auto parsed = url::parse(text);
  return parsed && (parsed->scheme() == "http" || parsed->scheme() == "https");
}

// The same text as a new-deep-links payload and as the argument of a start by a link: what
// either opens is an address.
void check_whole_links(std::string_view text) {
  const std::string whole(text);
  for (const auto& opened : {quorvel::deep_links_target(whole, kOrigin),
                             quorvel::start_link_target({"quorvel-desktop", whole}, kOrigin)}) {
    if (opened)
      fuzz::check(url::parse(*opened).has_value(), "what a link opens is an address", *opened);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  check_whole_links(text);
  auto target = quorvel::resolve_deep_link(text, kOrigin);
  if (!target) return 0;
  const std::string_view trimmed = quorvel::trim_unicode(text);
  if (is_web_address(trimmed)) {
    fuzz::check(*target == trimmed, "a web address is opened as it was given", *target);
    return 0;
  }
  auto address = url::parse(*target);
  fuzz::check(address.has_value(), "a resolved link is an address", *target);
  if (address->origin() != kOrigin) fuzz::fail("a link stays on the app's origin", *target);
  return 0;
}
