#include "shell/navigation_policy.hpp"

#include <algorithm>
#include <utility>

#include "shell/address_patterns.hpp"
#include "shell/download_policy.hpp"
#include "shell/page_script.hpp"
#include "url/url.hpp"

namespace shell {

namespace {

using Verdict = NavigationDecision::Verdict;

// Addresses awaiting the engine's question, and one-time addresses, kept at most this many.
constexpr std::size_t kRemembered = 8;

// The parser's form of an address, so that the engine's and the program's spelling of one
// address compare equal; text that does not parse stays as it is (and matches nothing).
std::string normal(const std::string& address) {
  auto parsed = url::parse(address);
  return parsed ? parsed->href() : address;
}

// scheme://host[:port] of an address with a host (the packaged scheme's origin is "null" by
// the URL Standard, so the origin's own serialisation does not do); empty otherwise.
std::string site_of(const url::Url& address) {
  if (!address.has_host() || address.hostname().empty()) return {};
  return std::string(address.scheme()) + "://" + address.host();
}

std::string site_of(const std::string& address) {
  auto parsed = url::parse(address);
  return parsed ? site_of(*parsed) : std::string();
}

void remember(std::vector<std::string>& list, std::string address) {
  list.push_back(std::move(address));
  if (list.size() > kRemembered) list.erase(list.begin());
}

bool contains(const std::vector<std::string>& list, const std::string& address) {
  return std::ranges::find(list, address) != list.end();
}

// The site a blob: address was made by (blob:https://host/uuid); empty for any other address.
std::string blob_site_of(const std::string& address) {
  auto parsed = url::parse(address);
  if (!parsed || parsed->scheme() != "blob") return {};
  return site_of(parsed->pathname());
}

NavigationDecision decided(Verdict verdict, std::string address = {}) {
  return {verdict, std::move(address)};
}

// Run in a world of its own, out of the page's reach: whether an element of the main
// document loads `address` as its frame.
constexpr std::string_view kFrameQuestion = R"js((() => {
  const address = __ADDRESS__;
  return [...document.querySelectorAll("iframe, frame")].some((frame) => frame.src === address);
})())js";
constexpr std::string_view kFrameQuestionWorld = "quorvel-navigation";

NavigationDecision ask_whether_frame(const std::string& url) {
  std::string script(kFrameQuestion);
  std::size_t from = 0;
  put_in_place(script, from, "__ADDRESS__", script_value(url));
  NavigationDecision decision;
  decision.verdict = Verdict::ask;
  decision.question = {.world = std::string(kFrameQuestionWorld), .script = std::move(script)};
  return decision;
}

}  // namespace

NavigationPolicy::NavigationPolicy(Origins origins, std::string start_url,
                                   std::vector<std::string> opener_patterns)
    : origins_(std::move(origins)),
      start_url_(std::move(start_url)),
      opener_patterns_(std::move(opener_patterns)) {}

void NavigationPolicy::program_opens(const std::string& url, AddressUse use) {
  auto address = normal(url);
  if (use == AddressUse::once && !contains(once_, address)) remember(once_, address);
  remember(program_opened_, std::move(address));
}

void NavigationPolicy::program_shows_own_page(const std::string& url) {
  own_page_ = normal(url);
  remember(program_opened_, own_page_);
}

void NavigationPolicy::committed(const std::string& url) {
  current_ = normal(url);
  // The service's page at a one-time address has used it up; the program's own page shown
  // under it (it could not be reached) has not, and loading it again may still succeed.
  if (std::exchange(own_page_, {}) != current_ && contains(once_, current_) &&
      !contains(spent_, current_))
    remember(spent_, current_);
  // The opening it came from is over, asked about or not.
  take_program_opening(current_);
}

NavigationPolicy::Place NavigationPolicy::place_of(const std::string& url) const {
  if (url == "about:blank" || url == "about:srcdoc") return Place::blank;
  auto site = site_of(url);
  if (site.empty()) return Place::other;
  if (site == origins_.packaged) return Place::packaged;
  if (site == origins_.web_app || (!origins_.dev.empty() && site == origins_.dev))
    return Place::web_app;
  return Place::other;
}

// Through the same check as the opener's own command: only the configured kinds of address
// (web, mailto:, tel:) ever reach the default handler, in the parser's form.
NavigationDecision NavigationPolicy::outside(const std::string& url) const {
  auto parsed = url::parse(url);
  if (!parsed || !opener_allows(parsed->href(), opener_patterns_)) return decided(Verdict::refuse);
  return decided(Verdict::open_outside, parsed->href());
}

bool NavigationPolicy::take_program_opening(const std::string& url) {
  auto found = std::ranges::find(program_opened_, url);
  if (found == program_opened_.end()) return false;
  program_opened_.erase(found);
  return true;
}

// The engine does not always say which frame a navigation is for: one that a page started by
// itself may be a frame's first load (a cross-origin embed), which the page decides on. What
// the main frame may not take is held, and the page's document asked.
NavigationDecision NavigationPolicy::navigation(const NavigationRequest& request) {
  auto decision = judge(request);
  if (request.frame == FrameTarget::unknown && decision.verdict == Verdict::refuse &&
      !request.user_gesture && !request.redirect && request.cause == NavigationCause::other)
    return ask_whether_frame(request.url);
  return decision;
}

NavigationDecision NavigationPolicy::answered(NavigationRequest request, bool answer) {
  request.frame = answer ? FrameTarget::sub : FrameTarget::main;
  return judge(request);
}

NavigationDecision NavigationPolicy::judge(const NavigationRequest& request) {
  if (request.frame == FrameTarget::sub) return decided(Verdict::proceed);
  if (request.new_window_keys && request.cause == NavigationCause::link) return new_window(request);
  auto address = normal(request.url);
  if (take_program_opening(address) || request.from_embedder) return decided(Verdict::proceed);
  switch (request.cause) {
    case NavigationCause::back_forward:
      return decided(may_return_to(address) ? Verdict::proceed : Verdict::refuse);
    case NavigationCause::reload:
    case NavigationCause::form_resubmit:
      if (contains(spent_, address)) return decided(Verdict::load_instead, start_url_);
      if (address == current_) return decided(Verdict::proceed);
      break;
    default:
      break;
  }
  Place place = place_of(address);
  if (place == Place::web_app || place == Place::blank) return decided(Verdict::proceed);
  // A document the page made itself (an export as a blob:, a data: link) is saved, never
  // shown (decide_response): a page's own blob at any time, since exports are often made
  // after a request; a data: address only on the user's click, so that no script fills the
  // download folder. The sign-in page makes none.
  if (is_local_document(address) && !current_.empty() && place_of(current_) != Place::packaged) {
    auto made_by = blob_site_of(address);
    if (!made_by.empty() ? made_by == site_of(current_) : request.user_gesture)
      return decided(Verdict::proceed);
    return decided(Verdict::refuse);
  }
  if (place == Place::packaged) {
    // Only the packaged page itself goes on within it; the web app has no way back there.
    bool on_packaged = current_.empty() || place_of(current_) == Place::packaged;
    return decided(on_packaged ? Verdict::proceed : Verdict::refuse);
  }
  // A server that the window's own load reached sends it elsewhere (a sign-in host): the
  // system browser takes it from there.
  if (request.redirect) return outside(address);
  if (request.user_gesture) return outside(address);
  return decided(Verdict::refuse);
}

NavigationDecision NavigationPolicy::new_window(const NavigationRequest& request) const {
  if (!request.user_gesture) return decided(Verdict::refuse);
  return outside(normal(request.url));
}

bool NavigationPolicy::may_return_to(const std::string& url) const {
  auto address = normal(url);
  if (contains(spent_, address)) return false;
  if (place_of(address) == Place::packaged)
    return current_.empty() || place_of(current_) == Place::packaged;
  return true;
}

std::string NavigationPolicy::reload_address(const std::string& url) const {
  return contains(spent_, normal(url)) ? start_url_ : url;
}

}  // namespace shell
