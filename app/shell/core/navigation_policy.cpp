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

// An address a frame shows as a document of its own; anything else (mailto:, javascript:, a
// scheme of some program's) a frame gets nothing from.
bool frame_document(const std::string& address) {
  if (address == "about:blank" || address == "about:srcdoc") return true;
  auto parsed = url::parse(address);
  if (!parsed) return false;
  auto scheme = parsed->scheme();
  return scheme == "https" || scheme == "http" || scheme == "data" || scheme == "blob";
}

NavigationDecision decided(Verdict verdict, std::string address = {}) {
  return {verdict, std::move(address)};
}

// Run in a world of its own, out of the page's reach: whether an element of the main
// document is on its first load of `address` as its frame. A frame that has loaded it
// already has its entry in the document's resource timing; a frame asking for the address it
// shows is moving the top, not loading itself. A srcdoc frame loads about:srcdoc. (Where the
// timing was cleared or is full, or has no entry for the address, the answer is yes, and the
// main frame's response and commit are the guard.)
constexpr std::string_view kFirstFrameLoad = R"js((() => {
  const address = __ADDRESS__;
  const framed = [...document.querySelectorAll("iframe, frame")].filter((frame) =>
      address === "about:srcdoc" ? frame.hasAttribute("srcdoc") : frame.src === address);
  const loaded = performance.getEntriesByType("resource").filter(
      (entry) => entry.name === address && (entry.initiatorType === "iframe" || entry.initiatorType === "frame"));
  return framed.length > loaded.length;
})())js";

// Whether the user's focus is inside a frame of another origin: the document's focused
// element is then the frame's element, whose document this world cannot reach; a same-origin
// frame's own focus is followed down.
constexpr std::string_view kFocusInForeignFrame = R"js((() => {
  let active = document.activeElement;
  while (active && (active.localName === "iframe" || active.localName === "frame")) {
    let inner = null;
    try { inner = active.contentDocument; } catch (error) { inner = null; }
    if (!inner) return true;
    active = inner.activeElement;
  }
  return false;
})())js";
constexpr std::string_view kFrameQuestionWorld = "quorvel-navigation";

// A navigation the page itself set going, as opposed to the browser's own moves in history.
bool page_started(const NavigationRequest& request) {
  return !request.redirect && !request.from_embedder &&
         (request.cause == NavigationCause::link || request.cause == NavigationCause::form ||
          request.cause == NavigationCause::other);
}

NavigationDecision ask(NavigationQuestion::Asks asks, const std::string& url) {
  std::string script(asks == NavigationQuestion::Asks::first_frame_load ? kFirstFrameLoad
                                                                        : kFocusInForeignFrame);
  std::size_t from = 0;
  put_in_place(script, from, "__ADDRESS__", script_value(url));
  NavigationDecision decision;
  decision.verdict = Verdict::ask;
  decision.question = {
      .asks = asks, .world = std::string(kFrameQuestionWorld), .script = std::move(script)};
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
  remember(expected_, address);
  remember(program_opened_, std::move(address));
}

void NavigationPolicy::program_shows_own_page(const std::string& url) {
  own_page_ = normal(url);
  remember(expected_, own_page_);
  remember(program_opened_, own_page_);
}

void NavigationPolicy::main_load_started(const std::string& url) {
  auto address = normal(url);
  main_load_from_frame_ = contains(frame_admitted_, address) && !contains(expected_, address);
}

// What the main frame may show: the web app, the packaged page while the window is still on
// it, what the program loads or shows itself, and the page it shows already (a reload).
bool NavigationPolicy::may_show(const std::string& address) const {
  if (contains(expected_, address) || (!last_shown_.empty() && address == last_shown_)) return true;
  switch (place_of(address)) {
    case Place::web_app:
      return true;
    case Place::packaged:
      return current_.empty() || place_of(current_) == Place::packaged;
    default:
      return false;
  }
}

// A frame that let a load through as its own cannot have it become the main frame's: not as
// a page, and not as a download either.
bool NavigationPolicy::main_frame_response(const std::string& url, bool download) const {
  if (main_load_from_frame_) return false;
  return download || may_show(normal(url));
}

std::string NavigationPolicy::way_back() const {
  return last_shown_.empty() ? start_url_ : reload_address(last_shown_);
}

bool NavigationPolicy::committed(const std::string& url) {
  auto address = normal(url);
  main_load_from_frame_ = false;
  if (!may_show(address)) {
    take_program_opening(address);
    return false;
  }
  std::erase(expected_, address);
  last_shown_ = address;
  current_ = std::move(address);
  // The service's page at a one-time address has used it up; the program's own page shown
  // under it (it could not be reached) has not, and loading it again may still succeed.
  if (std::exchange(own_page_, {}) != current_ && contains(once_, current_) &&
      !contains(spent_, current_))
    remember(spent_, current_);
  // The opening it came from is over, asked about or not.
  take_program_opening(current_);
  return true;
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

// A frame of another origin, where the engine names the frame that started a navigation.
bool NavigationPolicy::foreign_frame(const NavigationRequest& request) const {
  if (request.source != FrameSource::frame) return false;
  auto origin = site_of(request.source_origin + "/");
  if (origin.empty()) return true;  // an opaque origin: a sandboxed or data: frame
  auto place = place_of(origin + "/");
  return place != Place::web_app && place != Place::packaged;
}

bool NavigationPolicy::take_program_opening(const std::string& url) {
  auto found = std::ranges::find(program_opened_, url);
  if (found == program_opened_.end()) return false;
  program_opened_.erase(found);
  return true;
}

// The engine does not always say which frame a navigation is for, nor which frame started
// it: one that a page set going may be a frame's own load (a cross-origin embed's first page,
// a link clicked inside it), which the page decides on. What the main frame would not simply
// take is held and the page's document asked; a yes lets it on as the frame's, and should it
// turn out to be the main frame's after all, its response is refused.
NavigationDecision NavigationPolicy::navigation(const NavigationRequest& request) {
  auto decision = judge(request);
  if (request.frame == FrameTarget::unknown && page_started(request) &&
      !(request.new_window_keys && request.cause == NavigationCause::link) &&
      (decision.verdict != Verdict::proceed || is_local_document(request.url)) &&
      !contains(expected_, normal(request.url)))
    return ask(NavigationQuestion::Asks::first_frame_load, request.url);
  return decision;
}

NavigationDecision NavigationPolicy::answered(NavigationRequest request, bool answer,
                                              NavigationQuestion::Asks asked) {
  using Asks = NavigationQuestion::Asks;
  if (asked == Asks::first_frame_load && answer) {
    if (!frame_document(request.url)) return decided(Verdict::refuse);
    remember(frame_admitted_, normal(request.url));
    return decided(Verdict::proceed);
  }
  // The user's click inside a frame of another origin is that frame's: it gets nothing by it.
  if (asked == Asks::first_frame_load && request.user_gesture)
    return ask(Asks::focus_in_foreign_frame, request.url);
  if (asked == Asks::focus_in_foreign_frame && answer) return decided(Verdict::refuse);
  request.frame = FrameTarget::main;
  return judge(request);
}

NavigationDecision NavigationPolicy::judge(const NavigationRequest& request) {
  if (request.frame == FrameTarget::sub) return decided(Verdict::proceed);
  if (foreign_frame(request)) return decided(Verdict::refuse);
  // A redirect of a load a frame started in the main frame's place leads nowhere either.
  if (request.redirect && main_load_from_frame_) return decided(Verdict::refuse);
  if (request.new_window_keys && request.cause == NavigationCause::link) return new_window(request);
  auto address = normal(request.url);
  if (take_program_opening(address)) return decided(Verdict::proceed);
  if (request.from_embedder) {
    remember(expected_, address);
    return decided(Verdict::proceed);
  }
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
  if (place == Place::web_app) return decided(Verdict::proceed);
  // An empty document only where the program put it (above): a page's about:blank would
  // leave the window with nothing to show and no way back.
  if (place == Place::blank) return decided(Verdict::refuse);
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
