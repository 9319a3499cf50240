/*
 * Decides what becomes of a page's link whose scheme the browser does not handle itself, and puts
 * the choice to the user on the window's bar. offers_scheme_link picks out the refused navigations
 * that may lead to an offer; SchemeLinkOffer::offer then has scheme_link classify the address and
 * shows a warning, a question or nothing. Both routes take the scheme from address_scheme, so the
 * lists are compared against lower-case text.
 */
#include "shell/scheme_link.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace shell {

namespace {

constexpr std::array<std::string_view, 4> kBrowserSchemes = {"http", "https", "mailto", "tel"};

// What reaches the user's files, shares or the engine itself, or runs as script: a page's
// link must never hand these to a program, whatever claims them.
constexpr std::array<std::string_view, 10> kNeverSchemes = {
    "file", "smb", "javascript", "data", "blob", "about", "ftp", "sftp", "nfs", "view-source"};

bool is_scheme_char(char c, bool first) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return !first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view scheme) {
  return std::ranges::find(list, scheme) != list.end();
}

}  // namespace

std::optional<std::string> address_scheme(std::string_view address) {
  // The scheme is what stands before the first colon: "TEL:123" gives "tel", "host:80" gives
  // "host", and "/a:b" gives nothing because '/' cannot be part of a scheme.
  const auto colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    if (!is_scheme_char(address[i], i == 0)) return std::nullopt;
    const char c = address[i];
    scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return scheme;
}

SchemeLink scheme_link(std::string_view address, const std::vector<std::string>& own_schemes,
                       const SchemeApplication& application_for) {
  using Verdict = SchemeLink::Verdict;
  auto scheme = address_scheme(address);
  if (!scheme) return {Verdict::never, {}, {}};
  if (listed(kBrowserSchemes, *scheme)) return {Verdict::not_a_scheme_link, {}, {}};
  // The scheme is already in lower case but own_schemes is compared as it stands, so an entry with
  // a capital letter would not match.
  if (listed(kNeverSchemes, *scheme) ||
      std::ranges::find(own_schemes, *scheme) != own_schemes.end())
    return {Verdict::never, {}, {}};
  // An unset lookup counts as finding no application instead of being called.
  auto application = application_for ? application_for(*scheme) : std::nullopt;
  if (!application || application->empty())
    return {Verdict::no_application, {}, std::string(kNoApplicationText)};
  return {Verdict::ask, *application, "Open this link with " + *application + "?"};
}

bool offers_scheme_link(const NavigationRequest& request, const NavigationDecision& decision) {
  if (decision.verdict != NavigationDecision::Verdict::refuse) return false;
  // Without these conditions a page could raise the question by itself, through a script, a
  // redirect or a frame.
  if (!request.user_gesture || request.redirect || request.frame == FrameTarget::sub) return false;
  auto scheme = address_scheme(request.url);
  // A scheme from kNeverSchemes still passes here; scheme_link answers never for it, and offer
  // then shows nothing.
  return scheme && !listed(kBrowserSchemes, *scheme);
}

SchemeLinkOffer::SchemeLinkOffer(WindowBar& bar, std::vector<std::string> own_schemes,
                                 SchemeApplication application_for,
                                 std::function<void(const std::string&)> open)
    : bar_(bar),
      own_schemes_(std::move(own_schemes)),
      application_for_(std::move(application_for)),
      open_(std::move(open)) {}

std::optional<SchemeLink> SchemeLinkOffer::offer(const std::string& address) {
  constexpr int kCancel = 0;
  constexpr int kOpen = 1;
  SchemeLink link = scheme_link(address, own_schemes_, application_for_);
  using Verdict = SchemeLink::Verdict;
  if (link.verdict == Verdict::never || link.verdict == Verdict::not_a_scheme_link)
    return std::nullopt;
  if (link.verdict == Verdict::no_application) {
    bar_.ask(kSchemeLinkPromptKey,
             {link.text, {{"_Close", "Close: " + link.text, kCancel, true}}, BarTone::warning},
             [](int) {});
    return link;
  }
  // The answer may come after this call has returned, so the handler holds its own copy of the
  // address; it also holds this object, which must live as long as the question.
  bar_.ask(kSchemeLinkPromptKey,
           {link.text,
            {{"_Open Link", "Open Link with " + link.application, kOpen, false},
             {"_Cancel", "Cancel: " + link.text, kCancel, false}},
            BarTone::info},
           [this, address](int answer) {
             if (answer == kOpen) open_(address);
           });
  return link;
}

}  // namespace shell
