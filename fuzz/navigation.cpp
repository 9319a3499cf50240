// Navigations as any page may ask for them: the first byte says how the engine reports one
// (cause, user gesture, redirect, frame, new-window keys), the rest is the address (and, after
// a NUL, the page the window shows). Whatever the address, nothing but a web, mailto: or tel:
// address ever reaches the default handler, nothing a page did alone does, and the main frame
// shows nothing but the program's own places: a page's own data: or blob: document may be let
// through (never from the sign-in page), and its response is then saved, never shown.
#include "fuzz_check.hpp"
#include "shell/download_policy.hpp"
#include "shell/navigation_policy.hpp"
#include "url/url.hpp"

namespace {

using Verdict = shell::NavigationDecision::Verdict;

constexpr std::string_view kPage = "quorvel-page://localhost/index.html";

constexpr std::string_view kShown = "https://app.quorvel.test/desk";

std::string normal(std::string_view address) {
  auto parsed = url::parse(address);
  return parsed ? parsed->href() : std::string(address);
}

std::string site_of(const std::string& address) {
  auto parsed = url::parse(address);
  if (!parsed) return {};
  return std::string(parsed->scheme()) + "://" + parsed->host();
}

bool is_own_place(const std::string& address) {
  if (address == "about:blank" || address == "about:srcdoc") return true;
  auto site = site_of(address);
  return site == "quorvel-page://localhost" || site == "https://app.quorvel.test";
}

shell::NavigationRequest request_of(std::uint8_t flags, std::string_view address) {
  shell::NavigationRequest request;
  request.url = std::string(address);
  request.cause = static_cast<shell::NavigationCause>((flags & 7) % 6);
  request.user_gesture = (flags & 8) != 0;
  request.redirect = (flags & 16) != 0;
  request.frame = (flags & 32) != 0 ? shell::FrameTarget::sub : shell::FrameTarget::unknown;
  request.new_window_keys = (flags & 64) != 0;
  return request;
}

void check_outside(const shell::NavigationDecision& decision) {
  if (decision.verdict != Verdict::open_outside) return;
  auto parsed = url::parse(decision.address);
  fuzz::check(parsed.has_value() && parsed->href() == decision.address,
              "what goes outside is an address in the parser's form", decision.address);
  auto scheme = parsed->scheme();
  fuzz::check(scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel",
              "only web, mailto: and tel: addresses go outside", decision.address);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  auto [address, shown] = fuzz::split_at_nul(fuzz::text_of(data + 1, size - 1));
  shell::NavigationPolicy policy({"quorvel-page://localhost", "https://app.quorvel.test", ""},
                                 std::string(kPage),
                                 {"mailto:*", "tel:*", "http://*", "https://*"});
  // A commit of a place the window may not show is refused (the window goes back), so the
  // window shows that place only when the policy took it.
  const std::string offered = normal(shown.empty() ? kShown : shown);
  const std::string current = policy.committed(offered) ? offered : std::string();
  auto request = request_of(data[0], address);

  auto opened = policy.new_window(request);
  check_outside(opened);
  fuzz::check(opened.verdict == Verdict::open_outside || opened.verdict == Verdict::refuse,
              "a page never gets a window", request.url);
  if (!request.user_gesture)
    fuzz::check(opened.verdict == Verdict::refuse, "a window no user asked for is refused",
                request.url);

  auto decision = policy.navigation(request);
  check_outside(decision);
  if (decision.verdict == Verdict::load_instead)
    fuzz::check(decision.address == kPage, "a fresh start is the start page", decision.address);
  const bool frame = request.frame == shell::FrameTarget::sub;
  const bool link_keys = request.new_window_keys && request.cause == shell::NavigationCause::link;
  if (!request.user_gesture && !request.redirect && !frame)
    fuzz::check(decision.verdict != Verdict::open_outside, "nothing a page did alone goes outside",
                request.url);
  // The history holds only what the window was allowed to show; the same page again is no move.
  const std::string target = normal(request.url);
  const bool in_place = target == current || request.cause == shell::NavigationCause::back_forward;
  if (decision.verdict != Verdict::proceed || frame || link_keys || in_place) return 0;
  if (!shell::is_local_document(target)) {
    fuzz::check(is_own_place(target), "the main frame shows only the program's own places",
                request.url);
    return 0;
  }
  fuzz::check(site_of(current) != "quorvel-page://localhost",
              "the sign-in page makes no documents of its own", request.url);
  // Whatever the response says of itself, such a document is saved, never shown.
  for (const char* disposition : {"", "inline", "inline; filename=page.html"}) {
    for (bool can_show : {true, false}) {
      const shell::ResponseFacts response{disposition, can_show, true};
      fuzz::check(shell::decide_response(response) == shell::ResponseChoice::download,
                  "a page's own document in the main frame is saved, never shown", request.url);
    }
  }
  return 0;
}
