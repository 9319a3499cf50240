/*
 * Checks which address a link or a start argument leads to, and what the main window is then asked
 * to do. A table tests resolve_deep_link by itself; the fixture then runs on_new_deep_links and
 * on_second_start against an application whose runtime records its requests. Taking the requests
 * also empties the record, so each call is compared with its own requests alone. The two handlers
 * differ on purpose in the expectations: the listener looks at the first link only, while a second
 * start goes on to the first argument that resolves.
 */
#include "desktop/deep_link.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app_config.hpp"
#include "desktop_fixture.hpp"

namespace quorvel {
namespace {

using desktop_testing::DesktopApp;
using Requests = std::vector<std::string>;

// Handed to the resolver and the listener as an argument. on_second_start has no such parameter,
// so its cases expect addresses under config::kAppUrl instead.
constexpr std::string_view kOrigin = "https://quorvel.example";

struct ResolveCase {
  std::string text;
  std::optional<std::string> target;  // after the origin; nothing when the text is ignored
};

// Returns an optional so that it can stand beside std::nullopt in the table. Nothing is added
// between the parts: an empty rest gives the bare origin, without a slash.
std::optional<std::string> under_origin(std::string_view rest) {
  return std::string(kOrigin) + std::string(rest);
}

TEST(ResolveDeepLink, MapsLinksAndArgumentsToAddressesUnderTheOrigin) {
  const ResolveCase cases[] = {
      // The documented examples.
      {"quorvel://open", under_origin("")},
      {"quorvel://open/sprints/42?tab=board#top", under_origin("/sprints/42")},
      {"quorvel://team/board", under_origin("/team/board")},
      {"quorvel://team", under_origin("/team")},
      {"quorvel:sprints/7", under_origin("/sprints/7")},
      {"quorvel://home/anything", under_origin("/")},
      {"quorvel://now/anything", under_origin("/")},
      {"quorvel://download/latest", under_origin("/download/")},
      {"quorvel://auth/callback", std::nullopt},
      {"/sprints/7", under_origin("/sprints/7")},
      {"sprints/7", under_origin("/sprints/7")},
      {"mailto:team", under_origin("/mailto:team")},
      {"  https://quorvel.example/x?y=1 \n", "https://quorvel.example/x?y=1"},
      {"\thttp://localhost:3000/a ", "http://localhost:3000/a"},
      {"   ", std::nullopt},
      // Places are compared exactly: the parser keeps the host's letter case.
      {"quorvel://OPEN/x", under_origin("/OPEN/x")},
      {"quorvel://Home", under_origin("/Home")},
      {"quorvel://AUTH/callback", under_origin("/AUTH/callback")},
      {"QUORVEL://open/x", under_origin("/x")},
      // The path as the parser gives it: percent-encoded, leading slashes dropped.
      {"quorvel://open/my%20sprint", under_origin("/my%20sprint")},
      {"quorvel://open/my sprint/\xC3\xA9t\xC3\xA9", under_origin("/my%20sprint/%C3%A9t%C3%A9")},
      {"quorvel://open//sprints", under_origin("/sprints")},
      {"quorvel://open/", under_origin("")},
      {"quorvel:///sprints/7", under_origin("/sprints/7")},
      {"quorvel://team:8080/x", under_origin("/team/x")},
      // Blanks, Unicode ones too, around a link or alone.
      {"\xE3\x80\x80\xC2\xA0quorvel://team\xE2\x80\x83", under_origin("/team")},
      {"\xC2\xA0\xE2\x80\xA8\xE3\x80\x80", std::nullopt},
      {"", std::nullopt},
      // auth and login are never opened, whatever follows them.
      {"quorvel://auth", std::nullopt},
      {"quorvel://login", std::nullopt},
      {"quorvel://login/x?y#z", std::nullopt},
      {" quorvel://login ", std::nullopt},
      // Without a host "login" is a path of the empty place.
      {"quorvel:login", under_origin("/login")},
      // Web addresses come back as written, on any host, not re-serialised.
      {"HTTPS://Elsewhere.example/A", "HTTPS://Elsewhere.example/A"},
      // Other schemes and texts that do not parse are paths under the origin.
      {"ftp://files.example/x", under_origin("/ftp://files.example/x")},
      {"--verbose", under_origin("/--verbose")},
      {"http://", under_origin("/http://")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("text: \"" + c.text + "\"");
    EXPECT_EQ(resolve_deep_link(c.text, kOrigin), c.target);
  }
}

class DeepLinkHandlers : public ::testing::Test {
 protected:
  // Creating the window makes requests of its own. They are discarded here so that the first
  // comparison in a test does not see them.
  void SetUp() override {
    app.with_main_window();
    app.take_requests();
  }
  std::string app_url(std::string_view rest) const {
    return std::string(config::kAppUrl) + std::string(rest);
  }
  DesktopApp app;
};

struct PayloadCase {
  std::string payload;
  Requests requests;
};

TEST_F(DeepLinkHandlers, ListenerOpensTheFirstLinkOfAGoodPayloadAndIgnoresTheRest) {
  const std::string navigate = "navigate main https://quorvel.example";
  const Requests opened_sprint = {navigate + "/sprints/7", "show main", "focus main"};
  // The payload is judged as a whole: it must be an array of strings that are all absolute
  // addresses, so one "relative" or 7 after a good link stops that link too. After that the first
  // link alone decides; auth/callback opens nothing, and the link to team behind it is not tried.
  // "sprints/7" is ignored here although resolve_deep_link accepts it.
  const PayloadCase cases[] = {
      {R"(["quorvel://open/sprints/7"])", opened_sprint},
      {R"(["quorvel://open/sprints/7", "quorvel://team/b"])", opened_sprint},
      {R"(["  quorvel://open/sprints/7 "])", opened_sprint},
      {R"(["https://elsewhere.example/x"])",
       {"navigate main https://elsewhere.example/x", "show main", "focus main"}},
      {R"(["quorvel://login"])", {}},
      {R"(["quorvel://auth/callback", "quorvel://team"])", {}},
      {"[]", {}},
      {"", {}},
      {"null", {}},
      {"not json", {}},
      {R"("quorvel://open/sprints/7")", {}},
      {R"({"url": "quorvel://open/sprints/7"})", {}},
      {R"(["sprints/7"])", {}},
      {R"(["quorvel://open/sprints/7", "relative"])", {}},
      {R"(["quorvel://open/sprints/7", 7])", {}},
      {R"([["quorvel://open/sprints/7"]])", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("payload: " + c.payload);
    on_new_deep_links(app.handle(), std::string(kOrigin), c.payload);
    EXPECT_EQ(app.take_requests(), c.requests);
  }
}

TEST_F(DeepLinkHandlers, ListenerRecreatesAClosedWindowOnTheLink) {
  app.runtime().close_window("main");
  on_new_deep_links(app.handle(), std::string(kOrigin), R"(["quorvel://team/board"])");
  // A window created on the link needs no navigation, show or focus after it, so a single request
  // is expected.
  EXPECT_EQ(app.take_requests(), Requests{"create main https://quorvel.example/team/board"});
  auto windows = app.runtime().windows();
  ASSERT_TRUE(windows.contains("main"));
  // The new window has to come back with the program's title and sizes, not with those of a bare
  // window.
  EXPECT_EQ(windows["main"].wanted.title, "Quorvel");
  EXPECT_EQ(windows["main"].wanted.inner_size, (shell::Size{1280, 840}));
  EXPECT_EQ(windows["main"].wanted.min_inner_size, (shell::Size{900, 600}));
}

struct StartCase {
  std::string name;
  std::vector<std::string> arguments;
  Requests requests;  // after the window is shown and focused
};

TEST_F(DeepLinkHandlers, SecondStartShowsTheWindowAndOpensTheFirstArgumentThatResolves) {
  const Requests shown = {"show main", "focus main"};
  auto opened = [&](std::string_view address) {
    return Requests{"navigate main " + std::string(address), "show main", "focus main"};
  };
  // The first argument is the program's path and is skipped; as text it would resolve to a path
  // under the origin. Blank and login arguments resolve to nothing, so the next one is tried.
  // "--verbose" does resolve, to /--verbose, and therefore wins over the link behind it.
  const StartCase cases[] = {
      {"no arguments at all", {}, {}},
      {"only the program", {"/usr/bin/quorvel-desktop"}, {}},
      {"a link", {"prog", "quorvel://open/sprints/7"}, opened(app_url("/sprints/7"))},
      {"blank first argument", {"prog", "", "quorvel://home"}, opened(app_url("/"))},
      {"Unicode-blank first argument",
       {"prog", " \t\xC2\xA0", "quorvel://home"},
       opened(app_url("/"))},
      {"an option first", {"prog", "--verbose", "quorvel://home"}, opened(app_url("/--verbose"))},
      {"https on another host",
       {"prog", "https://elsewhere.example/x"},
       opened("https://elsewhere.example/x")},
      {"login first, then a link",
       {"prog", "quorvel://login", "quorvel://team"},
       opened(app_url("/team"))},
      {"only login", {"prog", "quorvel://login"}, {}},
      {"two links", {"prog", "quorvel://team/a", "quorvel://team/b"}, opened(app_url("/team/a"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    on_second_start(app.handle(), c.arguments, "/somewhere");
    // The window is shown and focused before any argument is looked at, and again after a
    // navigation. A case that opens an address thus expects both requests twice.
    Requests expected = shown;
    expected.insert(expected.end(), c.requests.begin(), c.requests.end());
    EXPECT_EQ(app.take_requests(), expected);
  }
}

TEST_F(DeepLinkHandlers, SecondStartWithTheWindowClosed) {
  app.runtime().close_window("main");
  on_second_start(app.handle(), {"prog"}, "/");
  EXPECT_EQ(app.take_requests(), (Requests{"create main packaged", "show main", "focus main"}))
      << "without an address the window comes back as at start";
  // The call above brought the window back, so it has to be closed again for the next one to start
  // without a window.
  app.runtime().close_window("main");
  on_second_start(app.handle(), {"prog", "", "quorvel://login"}, "/");
  EXPECT_EQ(app.take_requests(), (Requests{"create main packaged", "show main", "focus main"}));

  // With an address to open, the window is created directly on it: there is no packaged page
  // first, and no separate show and focus.
  app.runtime().close_window("main");
  on_second_start(app.handle(), {"prog", "quorvel://open/sprints/7"}, "/");
  EXPECT_EQ(app.take_requests(), Requests{"create main " + app_url("/sprints/7")});
  EXPECT_EQ(app.runtime().windows()["main"].url, app_url("/sprints/7"));
}

TEST_F(DeepLinkHandlers, FailuresToOpenAreDropped) {
  // The refusal stays in force for both handlers below.
  app.runtime().fail("navigate");
  on_second_start(app.handle(), {"prog", "quorvel://team"}, "/");
  EXPECT_EQ(app.take_requests(), (Requests{"show main", "focus main"}))
      << "a refused navigation leaves the window unshown by the open step";
  // The listener does not show the window by itself, so a refused navigation leaves no request at
  // all.
  on_new_deep_links(app.handle(), std::string(kOrigin), R"(["quorvel://team"])");
  EXPECT_EQ(app.take_requests(), Requests{});
}

}  // namespace
}  // namespace quorvel
