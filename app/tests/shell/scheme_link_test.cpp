// Links to other applications: which are offered, to whom, and in which words.
#include "shell/scheme_link.hpp"

#include <gtest/gtest.h>

#include <map>

namespace shell {
namespace {

using Verdict = SchemeLink::Verdict;

// The program's own schemes. They must be refused even though installed() names a handler for one
// of them, since another application may have registered itself for it.
const std::vector<std::string> kOwn = {"quorvel", "quorvel-page"};

// This system's handlers, as the desktop would name them; every other scheme has none.
std::optional<std::string> installed(const std::string& scheme) {
  // Several entries are here to tempt the code: file, smb, javascript, data and quorvel have a
  // handler, so a refusal of them must come from the scheme and not from a missing application.
  // The empty name for slack has to count as no application.
  static const std::map<std::string, std::string> handlers = {
      {"zoommtg", "Zoom"},     {"msteams", "Microsoft Teams"},
      {"webcal", "Calendar"},  {"file", "Files"},
      {"smb", "Files"},        {"javascript", "Evil"},
      {"quorvel", "Impostor"}, {"data", "Viewer"},
      {"slack", ""},
  };
  auto found = handlers.find(scheme);
  if (found == handlers.end()) return std::nullopt;
  return found->second;
}

TEST(SchemeLink, WhatIsOfferedToWhichApplication) {
  const struct {
    const char* address;
    // Verdict, application name and question are compared together, so a refused link that still
    // carried a name or a text would fail.
    SchemeLink expected;
  } kCases[] = {
      {"zoommtg://zoom.us/join?confno=123", {Verdict::ask, "Zoom", "Open this link with Zoom?"}},
      {"msteams:/l/meetup-join/19%3ameeting",
       {Verdict::ask, "Microsoft Teams", "Open this link with Microsoft Teams?"}},
      {"WebCal://calendar.example/team.ics",
       {Verdict::ask, "Calendar", "Open this link with Calendar?"}},
      {"unheard-of:thing", {Verdict::no_application, "", "No application can open this link"}},
      {"slack://open", {Verdict::no_application, "", "No application can open this link"}},
      {"https://app.quorvel.test/x", {Verdict::not_a_scheme_link, "", ""}},
      {"http://example.test/", {Verdict::not_a_scheme_link, "", ""}},
      {"mailto:a@example.test", {Verdict::not_a_scheme_link, "", ""}},
      {"TEL:+4912345", {Verdict::not_a_scheme_link, "", ""}},
      {"file:///etc/passwd", {Verdict::never, "", ""}},
      {"FILE:///home/user/.ssh/id_ed25519", {Verdict::never, "", ""}},
      {"smb://server/share", {Verdict::never, "", ""}},
      {"javascript:alert(1)", {Verdict::never, "", ""}},
      {"data:text/html,<b>x</b>", {Verdict::never, "", ""}},
      {"blob:https://app.quorvel.test/1234", {Verdict::never, "", ""}},
      {"about:blank", {Verdict::never, "", ""}},
      {"quorvel://open/sprint/7", {Verdict::never, "", ""}},
      {"quorvel-page://localhost/index.html", {Verdict::never, "", ""}},
      {"no scheme at all", {Verdict::never, "", ""}},
      {":empty-scheme", {Verdict::never, "", ""}},
      {"1zoom://digit-first", {Verdict::never, "", ""}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(scheme_link(c.address, kOwn, installed), c.expected);
  }
}

// Six addresses go in and two schemes come out. The file, javascript, quorvel and https addresses
// must be settled before the lookup, which also shows that the refusals do not depend on what is
// installed.
TEST(SchemeLink, TheSystemIsAskedOnlyAboutSchemesThatMayLeave) {
  std::vector<std::string> asked;
  auto recording = [&](const std::string& scheme) {
    asked.push_back(scheme);
    return installed(scheme);
  };
  for (const char* address : {"file:///x", "javascript:1", "quorvel://a", "https://a.test",
                              "ZoomMtg://join", "webcal://c"})
    scheme_link(address, kOwn, recording);
  // ZoomMtg arrives as zoommtg, and each scheme is asked about once, in the order of the
  // addresses.
  EXPECT_EQ(asked, (std::vector<std::string>{"zoommtg", "webcal"}));
}

// An offer needs everything at once: a refused navigation, a user gesture, no redirect, a frame
// not known to be a sub-frame, and an address whose scheme may leave. Most rows break one of these
// conditions and keep the rest.
TEST(SchemeLink, OnlyTheUsersOwnRefusedNavigationIsOffered) {
  const NavigationDecision refused{NavigationDecision::Verdict::refuse, {}};
  const NavigationDecision proceed{NavigationDecision::Verdict::proceed, {}};
  const NavigationDecision outside{NavigationDecision::Verdict::open_outside, "https://a.test/"};
  // The defaults describe a plain navigation of the main frame, so a row spells out just what
  // departs from that. For example, a second true makes the clicked link a server's redirect,
  // which turns the offer off.
  auto request = [](std::string url, bool gesture, bool redirect = false,
                    FrameTarget frame = FrameTarget::main) {
    return NavigationRequest{std::move(url), NavigationCause::link, gesture, redirect, frame, false,
                             false};
  };
  const struct {
    const char* name;
    NavigationRequest request;
    NavigationDecision decision;
    bool offered;
  } kCases[] = {
      {"a meeting link clicked", request("zoommtg://join", true), refused, true},
      {"a frame whose frame the engine does not name",
       request("zoommtg://join", true, false, FrameTarget::unknown), refused, true},
      {"a script's navigation", request("zoommtg://join", false), refused, false},
      {"a server's redirect", request("zoommtg://join", true, true), refused, false},
      {"a frame's own", request("zoommtg://join", true, false, FrameTarget::sub), refused, false},
      {"a web address refused stays refused", request("https://a.test/", true), refused, false},
      {"what the window goes on with", request("zoommtg://join", true), proceed, false},
      {"what the browser takes", request("https://a.test/", true), outside, false},
      {"no scheme", request("relative/path", true), refused, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(offers_scheme_link(c.request, c.decision), c.offered);
  }
}

// Keeps a copy of the latest model and forgets earlier ones, so the tests see the rows as they are
// on screen now.
class LastModel final : public BarView {
 public:
  void render(const BarModel& model) override { shown = model; }
  BarModel shown;
};

TEST(SchemeLink, TheOfferInTheBarHandsTheLinkOverOnlyOnOpenLink) {
  LastModel view;
  WindowBar bar(view);
  std::vector<std::string> opened;
  SchemeLinkOffer offer(bar, kOwn, installed, [&](const std::string& a) { opened.push_back(a); });

  // A false return goes with an untouched bar: neither a forbidden scheme nor a web address leaves
  // a row behind.
  EXPECT_FALSE(offer.offer("file:///etc/passwd"));
  EXPECT_FALSE(offer.offer("https://app.quorvel.test/"));
  EXPECT_TRUE(view.shown.rows.empty());

  const std::string meeting = "zoommtg://zoom.us/join?confno=1";
  ASSERT_TRUE(offer.offer(meeting));
  ASSERT_EQ(view.shown.rows.size(), 1u);
  // A copy, because a press makes the bar render again and that overwrites view.shown.
  const BarRow row = view.shown.rows[0];
  EXPECT_EQ(row.text, "Open this link with Zoom?");
  ASSERT_EQ(row.buttons.size(), 2u);
  EXPECT_EQ(row.buttons[0].label, "_Open Link");
  EXPECT_EQ(row.buttons[0].name, "Open Link with Zoom");
  EXPECT_EQ(row.buttons[1].label, "_Cancel");
  EXPECT_TRUE(opened.empty());
  // A press is passed back as the row's id and the button's choice value, not as a position or a
  // label. Index 1 is Cancel.
  bar.press(row.id, row.buttons[1].choice);
  EXPECT_TRUE(opened.empty()) << "Cancel hands nothing over";
  EXPECT_TRUE(view.shown.rows.empty());

  // A newer link replaces the one on screen; only it is handed over.
  offer.offer(meeting);
  // Had the first offer stayed, there would be two rows here, and rows[0] could be the Zoom link.
  offer.offer("msteams:/l/meetup-join/1");
  ASSERT_EQ(view.shown.rows.size(), 1u);
  bar.press(view.shown.rows[0].id, view.shown.rows[0].buttons[0].choice);
  EXPECT_EQ(opened, std::vector<std::string>{"msteams:/l/meetup-join/1"});

  // True means that a row was put up, not that the link can be opened. This row has a single
  // closing button.
  ASSERT_TRUE(offer.offer("unheard-of:x"));
  ASSERT_EQ(view.shown.rows.size(), 1u);
  EXPECT_EQ(view.shown.rows[0].text, "No application can open this link");
  ASSERT_EQ(view.shown.rows[0].buttons.size(), 1u);
  EXPECT_TRUE(view.shown.rows[0].buttons[0].close);
  bar.press(view.shown.rows[0].id, view.shown.rows[0].buttons[0].choice);
  // The one entry is the Teams link from before, so pressing the closing button handed nothing
  // over.
  EXPECT_EQ(opened.size(), 1u);
}

}  // namespace
}  // namespace shell
