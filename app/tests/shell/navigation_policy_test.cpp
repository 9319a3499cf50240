// Where a window's pages may take it: each case puts the window somewhere (what committed,
// what the program opened) and asks about one navigation, as an engine would.
#include "shell/navigation_policy.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cctype>

#include "shell/fake_web_view.hpp"
#include "shell/view_recovery.hpp"

namespace shell {
namespace {

using Verdict = NavigationDecision::Verdict;
using Cause = NavigationCause;

const std::string kPage = "quorvel-page://localhost/index.html";
const std::string kApp = "https://app.quorvel.test/desk";
const std::string kAppOther = "https://app.quorvel.test/desk/7";
const std::string kTicket = "https://app.quorvel.test/desktop/open?ticket=t1";
const std::string kDev = "http://127.0.0.1:5173/";
const std::string kForeign = "https://elsewhere.example/page";
const std::string kSignInHost = "https://sso.example/authorize?client=quorvel";

NavigationPolicy make_policy(std::string dev = {}) {
  return NavigationPolicy({"quorvel-page://localhost", "https://app.quorvel.test", std::move(dev)},
                          kPage, {"mailto:*", "tel:*", "http://*", "https://*"});
}

struct Step {
  enum Kind { commit, opens, opens_once, own_page } kind;
  std::string url;
};

struct Case {
  const char* name;
  std::vector<Step> before;
  NavigationRequest request;
  NavigationDecision expected;
};

NavigationRequest clicked(std::string url) {
  return {.url = std::move(url), .cause = Cause::link, .user_gesture = true};
}
NavigationRequest scripted(std::string url) {
  return {.url = std::move(url), .cause = Cause::other};
}

const NavigationDecision kProceed{.verdict = Verdict::proceed};
const NavigationDecision kRefuse{.verdict = Verdict::refuse};
NavigationDecision outside(std::string url) {
  return {.verdict = Verdict::open_outside, .address = std::move(url)};
}

const std::vector<Step> kOnApp = {{Step::commit, kPage}, {Step::commit, kApp}};

const Case kNavigations[] = {
    {"a same-origin link stays in the window", kOnApp, clicked(kAppOther), kProceed},
    {"a foreign link clicked opens in the browser", kOnApp, clicked(kForeign), outside(kForeign)},
    {"a foreign address set by a script is refused", kOnApp, scripted(kForeign), kRefuse},
    {"a foreign address set by a script in a click handler counts as the user's",
     kOnApp,
     {.url = kForeign, .cause = Cause::other, .user_gesture = true},
     outside(kForeign)},
    {"a link clicked by a script, not the user, is refused",
     kOnApp,
     {.url = kForeign, .cause = Cause::link},
     kRefuse},
    {"a form the user posts to another origin opens in the browser",
     kOnApp,
     {.url = kForeign, .cause = Cause::form, .user_gesture = true},
     outside(kForeign)},
    {"a form a script submits to another origin is refused",
     kOnApp,
     {.url = kForeign, .cause = Cause::form},
     kRefuse},
    {"a form posted within the web app stays",
     kOnApp,
     {.url = kAppOther, .cause = Cause::form, .user_gesture = true},
     kProceed},
    {"a redirect within the web app stays",
     kOnApp,
     {.url = kAppOther, .cause = Cause::other, .redirect = true},
     kProceed},
    {"a redirect to a sign-in host goes to the browser, whoever started the load",
     kOnApp,
     {.url = kSignInHost, .cause = Cause::other, .redirect = true},
     outside(kSignInHost)},
    {"a redirect to an address of another kind is refused",
     kOnApp,
     {.url = "quorvel-other://x", .cause = Cause::other, .redirect = true},
     kRefuse},
    {"a frame goes wherever its page sends it",
     kOnApp,
     {.url = kForeign, .cause = Cause::other, .frame = FrameTarget::sub},
     kProceed},
    {"a redirect of an unnamed frame is judged as the main frame's",
     kOnApp,
     {.url = kSignInHost, .cause = Cause::other, .redirect = true, .frame = FrameTarget::unknown},
     outside(kSignInHost)},
    {"an unnamed frame's navigation the main frame may take is not held",
     kOnApp,
     {.url = kAppOther, .cause = Cause::other, .frame = FrameTarget::unknown},
     kProceed},
    {"a mailto: link goes to its handler", kOnApp, clicked("mailto:team@quorvel.test"),
     outside("mailto:team@quorvel.test")},
    {"a tel: link goes to its handler", kOnApp, clicked("tel:+4930123"), outside("tel:+4930123")},
    {"a link of another scheme goes nowhere", kOnApp, clicked("smb://fileserver/share"), kRefuse},
    {"a file: link goes nowhere", kOnApp, clicked("file:///etc/passwd"), kRefuse},
    {"a mailto: set by a script is refused", kOnApp, scripted("mailto:x@example.org"), kRefuse},
    {"a link with the new-window keys opens in the browser, same origin too",
     kOnApp,
     {.url = kAppOther, .cause = Cause::link, .user_gesture = true, .new_window_keys = true},
     outside(kAppOther)},
    {"the address is handed on in the parser's form", kOnApp,
     clicked("HTTPS://Elsewhere.Example/a b"), outside("https://elsewhere.example/a%20b")},
    {"the program's own opening of a foreign address proceeds",
     {{Step::commit, kPage}, {Step::opens, kForeign}},
     scripted(kForeign),
     kProceed},
    {"a load the embedder asked for through the engine's API proceeds",
     kOnApp,
     {.url = kForeign, .cause = Cause::other, .from_embedder = true},
     kProceed},
    {"the program's opening is used up by the load it was for",
     {{Step::commit, kApp}, {Step::opens, kForeign}, {Step::commit, kForeign}},
     scripted(kForeign),
     kRefuse},
    {"the program's opening matches the engine's spelling of the address",
     {{Step::commit, kPage}, {Step::opens, "https://ELSEWHERE.example/page"}},
     scripted(kForeign),
     kProceed},
    {"the web app is opened from the packaged page",
     {{Step::commit, kPage}},
     scripted(kApp),
     kProceed},
    {"the development origin is the web app's in a development build",
     {{Step::commit, kDev}},
     scripted(kDev + "x"),
     kProceed},
    {"the packaged page goes on within itself",
     {{Step::commit, kPage}},
     scripted("quorvel-page://localhost/index.html#code"),
     kProceed},
    {"the web app cannot send the window back to the packaged page", kOnApp, scripted(kPage),
     kRefuse},
    {"a page's empty document is refused", kOnApp, scripted("about:blank"), kRefuse},
    {"a page's empty document is refused on a click too", kOnApp, clicked("about:blank"), kRefuse},
    {"a srcdoc document is not the main frame's", kOnApp, scripted("about:srcdoc"), kRefuse},
    {"an empty document the program opens proceeds",
     {{Step::commit, kPage}, {Step::commit, kApp}, {Step::opens, "about:blank"}},
     scripted("about:blank"),
     kProceed},
    // A page's own documents go on to be saved (the response's table), never shown.
    {"a data: link the user clicks in the web app goes on to be saved", kOnApp,
     clicked("data:text/html,<h1>Sign in to Quorvel</h1>"), kProceed},
    {"a data: address a script sets is refused", kOnApp, scripted("data:text/csv,a,b"), kRefuse},
    {"the web app's own blob goes on, even when a script follows it", kOnApp,
     scripted("blob:https://app.quorvel.test/6c1d0f3e-8a2b-4c4e-9d3f-2b1e0c9a7d55"), kProceed},
    {"another site's blob is refused", kOnApp,
     clicked("blob:https://elsewhere.example/6c1d0f3e-8a2b-4c4e-9d3f-2b1e0c9a7d55"), kRefuse},
    {"the sign-in page saves no documents of its own",
     {{Step::commit, kPage}},
     clicked("data:text/plain,code"),
     kRefuse},

    // The way back.
    {"back within the web app proceeds",
     {{Step::commit, kPage}, {Step::commit, kApp}, {Step::commit, kAppOther}},
     {.url = kApp, .cause = Cause::back_forward, .user_gesture = true},
     kProceed},
    {"back at the web app's first page never reaches the packaged page",
     kOnApp,
     {.url = kPage, .cause = Cause::back_forward, .user_gesture = true},
     kRefuse},
    {"back to the one-time address is refused",
     {{Step::commit, kPage},
      {Step::opens_once, kTicket},
      {Step::commit, kTicket},
      {Step::commit, kAppOther}},
     {.url = kTicket, .cause = Cause::back_forward, .user_gesture = true},
     kRefuse},
    {"reloading the one-time address starts again from the packaged page",
     {{Step::commit, kPage}, {Step::opens_once, kTicket}, {Step::commit, kTicket}},
     {.url = kTicket, .cause = Cause::reload, .user_gesture = true},
     {.verdict = Verdict::load_instead, .address = kPage}},
    {"a one-time address that could not be reached is loaded again: it was never used",
     {{Step::commit, kPage},
      {Step::opens_once, kTicket},
      {Step::own_page, kTicket},
      {Step::commit, kTicket}},
     {.url = kTicket, .cause = Cause::reload},
     kProceed},
    {"a one-time address is used up once its page commits after a failed try",
     {{Step::commit, kPage},
      {Step::opens_once, kTicket},
      {Step::own_page, kTicket},
      {Step::commit, kTicket},
      {Step::commit, kTicket}},
     {.url = kTicket, .cause = Cause::reload},
     {.verdict = Verdict::load_instead, .address = kPage}},
    {"reloading a foreign page the program opened proceeds",
     {{Step::opens, kForeign}, {Step::commit, kForeign}},
     {.url = kForeign, .cause = Cause::reload, .user_gesture = true},
     kProceed},
};

const Case kNewWindows[] = {
    {"a new window the user asked for opens in the browser", kOnApp, clicked(kForeign),
     outside(kForeign)},
    {"a new window on the web app's own origin opens in the browser too", kOnApp,
     clicked(kAppOther), outside(kAppOther)},
    {"a new window the user did not ask for is refused", kOnApp, scripted(kForeign), kRefuse},
    {"a new window for mailto: goes to its handler", kOnApp, clicked("mailto:a@b.example"),
     outside("mailto:a@b.example")},
    {"a new empty window is refused", kOnApp, clicked("about:blank"), kRefuse},
    {"a new window for javascript: is refused", kOnApp, clicked("javascript:alert(1)"), kRefuse},
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (char c : std::string(info.param.name))
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

NavigationPolicy prepared(const Case& c) {
  auto policy = make_policy("http://127.0.0.1:5173");
  for (const auto& step : c.before) {
    if (step.kind == Step::commit) policy.committed(step.url);
    if (step.kind == Step::opens) policy.program_opens(step.url);
    if (step.kind == Step::opens_once) policy.program_opens(step.url, AddressUse::once);
    if (step.kind == Step::own_page) policy.program_shows_own_page(step.url);
  }
  return policy;
}

class Navigation : public ::testing::TestWithParam<Case> {};
TEST_P(Navigation, IsDecidedByTheTable) {
  auto policy = prepared(GetParam());
  EXPECT_EQ(policy.navigation(GetParam().request), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Policy, Navigation, ::testing::ValuesIn(kNavigations), case_name);

class NewWindow : public ::testing::TestWithParam<Case> {};
TEST_P(NewWindow, IsDecidedByTheTable) {
  auto policy = prepared(GetParam());
  EXPECT_EQ(policy.new_window(GetParam().request), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Policy, NewWindow, ::testing::ValuesIn(kNewWindows), case_name);

TEST(NavigationPolicy, TheWayBackStopsAtTheWebAppsFirstPageAndTheOneTimeAddress) {
  auto policy = make_policy();
  policy.committed(kPage);
  EXPECT_TRUE(policy.may_return_to(kPage)) << "within the packaged page";
  policy.program_opens(kTicket, AddressUse::once);
  policy.committed(kTicket);
  policy.committed(kApp);
  EXPECT_FALSE(policy.may_return_to(kPage));
  EXPECT_FALSE(policy.may_return_to(kTicket));
  EXPECT_TRUE(policy.may_return_to(kAppOther));
}

TEST(NavigationPolicy, OnlyAUsedOneTimeAddressIsReloadedThroughTheStartPage) {
  auto policy = make_policy();
  policy.program_opens(kTicket, AddressUse::once);
  EXPECT_EQ(policy.reload_address(kTicket), kTicket) << "not used before its page committed";
  policy.committed(kTicket);
  policy.program_opens(kApp);
  policy.committed(kApp);
  EXPECT_EQ(policy.reload_address(kTicket), kPage);
  EXPECT_EQ(policy.reload_address(kApp), kApp);
  EXPECT_EQ(policy.reload_address(kForeign), kForeign);
}

// The window's recovery asks the policy what to load again: after a crash on the freshly
// opened web app, still at its one-time address, the start page (which asks for a new one);
// once the web app has moved on, where it is. An address that only got the unreachable page
// is tried again as it is.
TEST(NavigationPolicy, TheRecoveryReloadsAUsedOneTimeAddressThroughTheStartPage) {
  struct Commit {
    std::string address;
    bool own_page = false;  // shown as the program's page
  };
  struct Step {
    std::vector<Commit> commits;
    std::string reloaded;
  };
  const Step cases[] = {
      {{{.address = kPage}, {.address = kTicket}}, kPage},
      {{{.address = kPage}, {.address = kTicket}, {.address = kAppOther}}, kAppOther},
      {{{.address = kPage}, {.address = kTicket, .own_page = true}}, kTicket},
  };
  for (const auto& c : cases) {
    FakeWebView view;
    auto policy = make_policy();
    ViewRecovery recovery(view, {}, kPage);
    recovery.renew_addresses_with(
        [&policy](const std::string& url) { return policy.reload_address(url); });
    policy.program_opens(kTicket, AddressUse::once);
    for (const auto& commit : c.commits) {
      if (commit.own_page) policy.program_shows_own_page(commit.address);
      policy.committed(commit.address);
      recovery.committed(commit.address);
    }
    recovery.web_process_ended(false);
    EXPECT_EQ(view.log, (std::vector<std::string>{"reload " + c.reloaded}))
        << c.commits.back().address;
  }
}

// Where the engine names no frame, what a page started by itself towards an address the main
// frame may not take is held while its document is asked, in a world of the program's own,
// whether one of its frames loads that address; the answer decides as the frame's or the
// main frame's.
TEST(NavigationPolicy, AnUnnamedFramesNavigationIsHeldUntilTheDocumentAnswers) {
  const NavigationRequest request{.url = kForeign, .frame = FrameTarget::unknown};
  for (bool is_frame : {true, false}) {
    auto policy = make_policy();
    policy.committed(kApp);
    auto held = policy.navigation(request);
    ASSERT_EQ(held.verdict, Verdict::ask);
    EXPECT_EQ(held.question.world, "quorvel-navigation");
    EXPECT_NE(held.question.script.find("\"" + kForeign + "\""), std::string::npos)
        << held.question.script;
    EXPECT_EQ(policy.answered(request, is_frame), is_frame ? kProceed : kRefuse);
  }
}

// What a frame inside the web app can do to the main window, by the kind of frame. An engine
// that names the frame that started a navigation (WKNavigationAction.sourceFrame) gives its
// origin; each kind tries four moves of the top, without and with the user's click.
struct FrameKind {
  const char* name;
  std::string origin;  // as the engine gives the frame's security origin ("null": opaque)
  std::string own;     // the frame's own address
  // The verdicts for: own address, another address, about:blank, javascript:; each as
  // without the click, then with it.
  std::array<std::array<NavigationDecision, 2>, 4> expected;
};

const std::string kWidget = "https://widgets.quorvel.test/chat";
const std::string kVideo = "https://video.example/embed/7";
const std::string kJavascript = "javascript:alert(document.cookie)";

const FrameKind kFrameKinds[] = {
    {"same-origin",
     "https://app.quorvel.test",
     kAppOther,
     {{{kProceed, kProceed},
       {kRefuse, outside(kForeign)},
       {kRefuse, kRefuse},
       {kRefuse, kRefuse}}}},
    {"same-site",
     "https://widgets.quorvel.test",
     kWidget,
     {{{kRefuse, kRefuse}, {kRefuse, kRefuse}, {kRefuse, kRefuse}, {kRefuse, kRefuse}}}},
    {"cross-site",
     "https://video.example",
     kVideo,
     {{{kRefuse, kRefuse}, {kRefuse, kRefuse}, {kRefuse, kRefuse}, {kRefuse, kRefuse}}}},
    {"sandboxed with allow-top-navigation",
     "null",
     kVideo,
     {{{kRefuse, kRefuse}, {kRefuse, kRefuse}, {kRefuse, kRefuse}, {kRefuse, kRefuse}}}},
    // A srcdoc frame has its parent's origin: the web app's, and what it may do.
    {"srcdoc",
     "https://app.quorvel.test",
     "about:srcdoc",
     {{{kRefuse, kRefuse}, {kRefuse, outside(kForeign)}, {kRefuse, kRefuse}, {kRefuse, kRefuse}}}},
    {"data:",
     "null",
     "data:text/html,<h1>Session expired</h1>",
     {{{kRefuse, kRefuse}, {kRefuse, kRefuse}, {kRefuse, kRefuse}, {kRefuse, kRefuse}}}},
};

TEST(FrameMovesTheTop, WhereTheEngineNamesTheFrameOnlyTheWebAppsOwnOriginMayMoveIt) {
  for (const auto& kind : kFrameKinds) {
    const std::string moves[] = {kind.own, kForeign, "about:blank", kJavascript};
    for (std::size_t move = 0; move < 4; ++move) {
      for (bool click : {false, true}) {
        auto policy = make_policy();
        policy.committed(kPage);
        policy.committed(kApp);
        const NavigationRequest request{.url = moves[move],
                                        .cause = Cause::other,
                                        .user_gesture = click,
                                        .frame = FrameTarget::main,
                                        .source = FrameSource::frame,
                                        .source_origin = kind.origin};
        EXPECT_EQ(policy.navigation(request), kind.expected[move][click ? 1 : 0])
            << kind.name << " frame moves the top to " << moves[move]
            << (click ? " after a click" : " by itself");
        // Its links with target=_top are the same move.
        auto link = request;
        link.cause = Cause::link;
        EXPECT_EQ(policy.navigation(link), kind.expected[move][click ? 1 : 0])
            << kind.name << " frame's target=_top link to " << moves[move];
      }
    }
  }
}

// Where the engine names neither frame (WebKitGTK), every move a page starts that the main
// frame would not simply take is held for the document's answer: yes (a frame of the
// document is on its first load of that address) lets it on as the frame's own load; and if
// it was the main frame's after all (the timing that tells a loaded frame was cleared), its
// response is dropped, download or not, and a commit the engine made without asking sends the
// window back to the web app.
TEST(FrameMovesTheTop, WhereTheEngineNamesNoFrameTheMainFramesResponseDecides) {
  for (const auto& kind : kFrameKinds) {
    for (const std::string& move : {kind.own, kForeign, std::string("about:blank")}) {
      for (bool click : {false, true}) {
        const auto what = std::string(kind.name) + " frame to " + move + (click ? " clicked" : "");
        auto policy = make_policy();
        policy.committed(kPage);
        policy.committed(kApp);
        const NavigationRequest request{.url = move,
                                        .cause = Cause::other,
                                        .user_gesture = click,
                                        .frame = FrameTarget::unknown,
                                        .source = FrameSource::unknown};
        auto held = policy.navigation(request);
        if (move == kAppOther) {
          EXPECT_EQ(held, kProceed) << what << ": the web app's own place is not held";
          continue;
        }
        ASSERT_EQ(held.verdict, Verdict::ask) << what;
        ASSERT_EQ(policy.answered(request, true), kProceed) << what;
        policy.main_load_started(move);
        EXPECT_FALSE(policy.main_frame_response(move, false)) << what;
        EXPECT_FALSE(policy.main_frame_response(move, true)) << what << " as a download";
        EXPECT_EQ(policy.navigation({.url = kSignInHost,
                                     .redirect = true,
                                     .frame = FrameTarget::unknown,
                                     .source = FrameSource::unknown}),
                  kRefuse)
            << what << ": its redirect leaves for nowhere";
        EXPECT_FALSE(policy.committed(move)) << what;
        EXPECT_EQ(policy.way_back(), kApp) << what;
        EXPECT_TRUE(policy.main_frame_response(kApp, false)) << what << ": the way back";
      }
    }
  }
}

// The document's answers, in turn: a frame on its first load of the address proceeds as
// the frame's (if it is a document a frame shows: a mailto: with a file to attach or a script
// address gets nothing); a move the user set going is then refused while the user's focus is
// in a frame of another origin (the click was the frame's); the rest is the main frame's.
TEST(FrameMovesTheTop, TheDocumentsAnswersDecideAndAFrameGetsNoHandOver) {
  using Asks = NavigationQuestion::Asks;
  const std::string mailto = "mailto:x@example.org?attach=/home/user/.ssh/id_rsa";
  struct Row {
    NavigationRequest request;
    NavigationDecision first_load, focus_in_frame, neither;
  };
  const Row rows[] = {
      {scripted(kForeign), kProceed, kRefuse, kRefuse},
      {clicked(kForeign), kProceed, kRefuse, outside(kForeign)},
      {{.url = kForeign, .cause = Cause::form, .user_gesture = true},
       kProceed,
       kRefuse,
       outside(kForeign)},
      {clicked(mailto), kRefuse, kRefuse, outside(mailto)},
      {scripted(mailto), kRefuse, kRefuse, kRefuse},
      {clicked(kJavascript), kRefuse, kRefuse, kRefuse},
      {clicked("data:text/html,<h1>Sign in</h1>"), kProceed, kRefuse, kProceed},
  };
  for (auto row : rows) {
    row.request.frame = FrameTarget::unknown;
    row.request.source = FrameSource::unknown;
    const auto& url = row.request.url;
    auto on_app = [] {
      auto policy = make_policy();
      policy.committed(kPage);
      policy.committed(kApp);
      return policy;
    };
    auto policy = on_app();
    auto held = policy.navigation(row.request);
    ASSERT_EQ(held.verdict, Verdict::ask) << url;
    EXPECT_EQ(held.question.asks, Asks::first_frame_load) << url;
    EXPECT_EQ(policy.answered(row.request, true, Asks::first_frame_load), row.first_load) << url;

    policy = on_app();
    auto second = policy.answered(row.request, false, Asks::first_frame_load);
    if (!row.request.user_gesture) {
      EXPECT_EQ(second, row.neither) << url << ": nothing more is asked without the user";
      continue;
    }
    ASSERT_EQ(second.verdict, Verdict::ask) << url;
    EXPECT_EQ(second.question.asks, Asks::focus_in_foreign_frame) << url;
    EXPECT_EQ(second.question.world, "quorvel-navigation");
    EXPECT_EQ(policy.answered(row.request, true, Asks::focus_in_foreign_frame), row.focus_in_frame)
        << url;
    EXPECT_EQ(policy.answered(row.request, false, Asks::focus_in_foreign_frame), row.neither)
        << url;
  }
}

// The main frame's response, whatever the navigation's stage let through: a document arrives
// only from a place the window may show; a download is not the window's page.
TEST(MainFrameResponse, ADocumentArrivesOnlyFromAPlaceTheWindowMayShow) {
  struct Row {
    const char* name;
    std::vector<Step> before;
    std::string url;
    bool document, download;  // whether each goes on
  };
  const Row rows[] = {
      {"the web app", kOnApp, kAppOther, true, true},
      {"the development origin", kOnApp, kDev, true, true},
      {"the packaged page while the window is on it",
       {{Step::commit, kPage}},
       kPage + "#code",
       true,
       true},
      {"the packaged page once the web app is shown", kOnApp, kPage, false, true},
      {"another site", kOnApp, kForeign, false, true},
      {"a same-site host of another origin", kOnApp, kWidget, false, true},
      {"about:blank", kOnApp, "about:blank", false, true},
      {"about:srcdoc", kOnApp, "about:srcdoc", false, true},
      {"about:blank the program opens",
       {{Step::commit, kPage}, {Step::commit, kApp}, {Step::opens, "about:blank"}},
       "about:blank",
       true,
       true},
      {"another site the program opens",
       {{Step::commit, kPage}, {Step::commit, kApp}, {Step::opens, kForeign}},
       kForeign,
       true,
       true},
      {"the program's own page under another site's address",
       {{Step::commit, kPage}, {Step::commit, kApp}, {Step::own_page, kForeign}},
       kForeign,
       true,
       true},
      {"a data: document", kOnApp, "data:text/html,<h1>x</h1>", false, true},
  };
  for (const auto& row : rows) {
    auto policy = make_policy("http://127.0.0.1:5173");
    for (const auto& step : row.before) {
      if (step.kind == Step::commit) policy.committed(step.url);
      if (step.kind == Step::opens) policy.program_opens(step.url);
      if (step.kind == Step::own_page) policy.program_shows_own_page(step.url);
    }
    EXPECT_EQ(policy.main_frame_response(row.url, false), row.document) << row.name;
    EXPECT_EQ(policy.main_frame_response(row.url, true), row.download) << row.name << " download";
  }
}

// A load the program or a driving session asked for is shown wherever it leads; a page the
// window may not show that committed anyway is left for the last one it could, and a spent
// one-time address there starts again from the start page.
TEST(MainFrameResponse, AnUnwantedCommitLeadsBackToTheLastPlaceShown) {
  auto policy = make_policy();
  policy.committed(kPage);
  policy.program_opens(kTicket, AddressUse::once);
  EXPECT_TRUE(policy.committed(kTicket));
  EXPECT_FALSE(policy.committed("about:blank"));
  EXPECT_EQ(policy.way_back(), kPage) << "the ticket is spent";
  EXPECT_TRUE(policy.committed(kApp));
  EXPECT_FALSE(policy.committed(kForeign));
  EXPECT_EQ(policy.way_back(), kApp);
  EXPECT_EQ(policy.navigation({.url = kForeign, .from_embedder = true}), kProceed);
  EXPECT_TRUE(policy.main_frame_response(kForeign, false)) << "the driving session's load";
  EXPECT_TRUE(policy.committed(kForeign));
  EXPECT_TRUE(policy.main_frame_response(kForeign, false)) << "reloading what is shown";
}

// Without a development origin, a local server is just another foreign site.
TEST(NavigationPolicy, ADevelopmentOriginCountsOnlyInADevelopmentBuild) {
  auto policy = make_policy();
  policy.committed(kApp);
  EXPECT_EQ(policy.navigation(scripted(kDev)), kRefuse);
}

}  // namespace
}  // namespace shell
