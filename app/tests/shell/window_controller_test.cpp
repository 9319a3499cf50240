// One window's day on the in-memory port: each case is a list of engine events and program
// requests, and what the window was asked to do in reply, in order. The engines'
// translations of their events are covered end to end.
#include "shell/window_controller.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "shell/fake_window_port.hpp"

namespace shell {
namespace {

using std::chrono::milliseconds;
using Lines = std::vector<std::string>;

const std::string P = "quorvel-page://localhost/index.html";
const std::string A = "https://app.quorvel.test/desk";
const std::string B = "https://app.quorvel.test/board";
// An address that admits one visit: the window starts again from P instead.
const std::string T = "https://app.quorvel.test/desktop/open?ticket=t1";
const std::string X = "https://elsewhere.example/page";
const std::string Embed = "https://video.example/embed/7";

WindowSpec window_spec(milliseconds hold = {}) {
  WindowSpec wanted;
  wanted.label = "main";
  wanted.hold_first_page = hold;
  return wanted;
}

WebViewSetup setup_logging_to(FakeWindowPort& port, bool automation = false) {
  WebViewSetup setup;
  setup.packaged_url = P;
  setup.pages = {[](LoadFailure) { return std::string("unreachable"); },
                 [] { return std::string("stopped"); }};
  setup.automation = automation;
  setup.origins = {"quorvel-page://localhost", "https://app.quorvel.test", ""};
  setup.opener_patterns = {"https://*", "mailto:*"};
  setup.open_outside = [&port](const std::string& address) {
    port.log.push_back("outside " + address);
  };
  return setup;
}

// "nav <url> [user] [redirect] [link|form|back|reload] [sub|main] [newkeys] [embedder]"
NavigationRequest request_of(std::istringstream& words) {
  NavigationRequest request;
  request.frame = FrameTarget::unknown;  // as WebKitGTK asks, unless a step names it
  words >> request.url;
  std::string word;
  while (words >> word) {
    if (word == "user") request.user_gesture = true;
    if (word == "redirect") request.redirect = true;
    if (word == "link") request.cause = NavigationCause::link;
    if (word == "form") request.cause = NavigationCause::form;
    if (word == "back") request.cause = NavigationCause::back_forward;
    if (word == "reload") request.cause = NavigationCause::reload;
    if (word == "main") request.frame = FrameTarget::main;
    if (word == "sub") request.frame = FrameTarget::sub;
    if (word == "newkeys") request.new_window_keys = true;
    if (word == "embedder") request.from_embedder = true;
  }
  return request;
}

std::string first_line(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// Runs one step against the controller. The engine's answers to held navigations, the
// program's refused requests and an "after" step are noted in the log too, so that each shows
// where it happened.
void step(WindowController& window, FakeWindowPort& port, const std::string& line) {
  std::istringstream words(line);
  std::string event, first;
  words >> event;
  auto note = [&port](const std::string& text) { port.log.push_back(text); };
  if (event == "start") {
    if (auto started = window.start(); !started) note("error " + started.error());
  } else if (event == "navigate") {
    std::string use;
    words >> first >> use;
    auto done = window.navigate(first, use == "once" ? AddressUse::once : AddressUse::lasting);
    if (!done) note("error " + done.error());
  } else if (event == "started") {
    if (words >> first) port.shown = first;  // the engine's provisional address
    window.load_started();
  } else if (event == "response") {
    std::string kind;
    words >> first >> kind;
    if (!window.main_frame_response(first, kind == "download")) note("drop " + line);
  } else if (event == "commit") {
    words >> first;
    port.shown = first;
    window.committed(first);
  } else if (event == "fail") {
    words >> first;
    if (window.load_failed(first, LoadFailure::refused)) note("(own page)");
  } else if (event == "crash" || event == "ended") {
    window.web_process_ended(event == "ended");
  } else if (event == "hung") {
    window.responsiveness_changed(false, milliseconds(3000));
  } else if (event == "answers") {
    window.responsiveness_changed(true);
  } else if (event == "wait" || event == "reload-hung") {
    window.hang_answered(event == "wait" ? HangChoice::wait : HangChoice::reload);
  } else if (event == "nav") {
    window.navigation(request_of(words), [note, line](bool proceed) {
      note(std::string(proceed ? "go: " : "stop: ") + line);
    });
  } else if (event == "answer") {
    words >> first;
    if (!port.answer_script(first == "yes")) ADD_FAILURE() << "no script waits: " << line;
  } else if (event == "new-window") {
    window.new_window(request_of(words));
  } else if (event == "window-wanted") {
    window.window_wanted(request_of(words));
  } else if (event == "has-back" || event == "has-forward") {
    words >> first;
    (event == "has-back" ? port.back : port.forward) = first;
  } else if (event == "back" || event == "forward") {
    event == "back" ? window.go_back() : window.go_forward();
  } else if (event == "reload") {
    window.reload();
  } else if (event == "close" || event == "quit") {
    window.request_close(event == "quit");
  } else if (event == "downloads") {
    port.downloads = true;
  } else if (event == "keep" || event == "cancel") {
    window.downloads_answered(event == "keep");
  } else if (event == "page-asks") {
    window.page_asks_user();
  } else if (event == "page-allows") {
    if (!window.page_allowed()) note("(not asked)");
  } else if (event == "page-stays") {
    window.page_kept();
  } else if (event == "page-closes") {
    window.page_closed();
  } else if (event == "no-page") {
    port.has_page = false;
  } else if (event == "after") {
    words >> first;
    note(line);
    port.advance(milliseconds(std::stoi(first)));
  } else {
    ADD_FAILURE() << "unknown step " << line;
  }
}

struct Case {
  const char* name;
  friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
  Lines steps;
  Lines expected;
  milliseconds hold{0};
  bool automation = false;
};

// A question about the document's frames as the port is asked to run it, cut to its first
// line.
const std::string kAsksFrame = "script quorvel-navigation (() => {";

const Case kCases[] = {
    {"a whole day: a signed-in start, the web app, a crash, a hang, refusals and a close",
     {// The start holds the sign-in page out of sight until the web app's load begins.
      "start", "started", "commit " + P, "nav " + T + " main", "started", "commit " + T,
      "commit " + A,
      // The web process ends: the last address is loaded again, once.
      "crash", "commit " + A,
      // It stops answering; waiting offers again, reloading ends it and reloads.
      "hung", "after 7000", "wait", "after 10000", "reload-hung", "ended", "commit " + A,
      // The page tries to leave for another site by itself: refused, after the frame question.
      "nav " + X, "answer no",
      // The user follows a link out, and asks for a new window.
      "nav " + X + " user link", "answer no", "answer no", "window-wanted " + B,
      // The user closes the window; the page answers at once.
      "close", "page-allows", "after 600000"},
     {"load " + P,
      "go: nav " + T + " main",
      "reveal",
      "reload",
      "after 7000",
      "offer",
      "withdraw",
      "after 10000",
      "offer",
      "withdraw",
      "end process",
      "reload",
      kAsksFrame,
      "stop: nav " + X,
      kAsksFrame,
      kAsksFrame,
      "stop: nav " + X + " user link",
      "outside " + X,
      "outside " + B,
      "ask page",
      "close",
      "after 600000"},
     milliseconds(200)},

    // The frame question, for an engine that names no frame.
    {"a frame's first load the document shows proceeds once answered",
     {"start", "commit " + A, "nav " + Embed, "after 600000", "answer yes"},
     {"load " + P, kAsksFrame, "after 600000", "go: nav " + Embed}},
    {"one the document does not show is refused and goes nowhere",
     {"start", "commit " + A, "nav " + Embed, "answer no", "after 600000"},
     {"load " + P, kAsksFrame, "stop: nav " + Embed, "after 600000"}},
    {"two held at once are answered each with its own answer",
     {"start", "commit " + A, "nav " + Embed, "nav " + X, "answer no", "answer yes"},
     {"load " + P, kAsksFrame, kAsksFrame, "stop: nav " + Embed, "go: nav " + X}},
    {"an engine that names the main frame gets no question",
     {"start", "commit " + A, "nav " + Embed + " main", "nav " + Embed + " sub"},
     {"load " + P, "stop: nav " + Embed + " main", "go: nav " + Embed + " sub"}},
    {"what the user started outside any frame leaves the window once the document says so",
     {"start", "commit " + A, "nav " + X + " user", "answer no", "answer no"},
     {"load " + P, kAsksFrame, kAsksFrame, "stop: nav " + X + " user", "outside " + X}},
    {"the user's click inside a frame of another origin moves nothing and hands nothing over",
     {"start", "commit " + A, "nav " + X + " user", "answer no", "answer yes", "after 600000"},
     {"load " + P, kAsksFrame, kAsksFrame, "stop: nav " + X + " user", "after 600000"}},
    {"a frame's first load let on is dropped should it turn out to be the main frame's",
     {"start", "commit " + A, "nav " + Embed, "answer yes", "started " + Embed, "response " + Embed,
      "response " + Embed + " download", "nav " + X + " redirect"},
     {"load " + P, kAsksFrame, "go: nav " + Embed, "drop response " + Embed,
      "drop response " + Embed + " download", "stop: nav " + X + " redirect"}},
    {"the frame's own load goes on: the main frame's responses are not asked for it",
     {"start", "commit " + A, "nav " + Embed, "answer yes", "started " + B, "response " + B},
     {"load " + P, kAsksFrame, "go: nav " + Embed}},
    {"an empty document the engine committed without asking sends the window back",
     {"start", "commit " + P, "commit " + A, "nav about:blank", "answer yes", "commit about:blank",
      "commit " + A, "reload"},
     {"load " + P, kAsksFrame, "go: nav about:blank", "load " + A, "reload"}},
    {"a redirect while no main-frame load runs is a frame's own",
     {"start", "commit " + A, "nav " + X + " redirect"},
     {"load " + P, "go: nav " + X + " redirect"}},
    {"a redirect of the main frame's load goes to the browser",
     {"start", "commit " + A, "started", "nav " + X + " redirect"},
     {"load " + P, "stop: nav " + X + " redirect", "outside " + X}},
    {"a failed load ends the main frame's load too",
     {"start", "commit " + A, "started", "fail " + B, "nav " + X + " redirect"},
     {"load " + P, "show " + B + " unreachable", "(own page)", "go: nav " + X + " redirect"}},

    // The way back and reloading.
    {"back to the packaged page from the web app is refused; to the web app it goes",
     {"start", "commit " + P, "commit " + A, "has-back " + P, "back", "has-forward " + B,
      "forward"},
     {"load " + P, "history 1"}},
    {"no entry to go to asks nothing", {"start", "back", "forward"}, {"load " + P}},
    {"a reload of a spent ticket starts again from the packaged page",
     {"navigate " + T + " once", "commit " + T, "reload", "commit " + P, "reload"},
     {"load " + T, "load " + P, "reload"}},
    {"a navigation the policy replaces is stopped and the replacement loaded",
     {"navigate " + T + " once", "commit " + T, "nav " + T + " reload main"},
     {"load " + T, "stop: nav " + T + " reload main", "load " + P}},
    {"an address the view cannot load is an error and nothing is loaded",
     {"navigate nothing-loadable"},
     {"error not a URL the web view can load: nothing-loadable"}},

    // Recovery through the port.
    {"a failed web page shows the unreachable page under its address and loads it again",
     {"start", "commit " + A, "navigate " + B, "fail " + B, "commit " + B, "after 2000"},
     {"load " + P, "load " + B, "show " + B + " unreachable", "(own page)", "after 2000",
      "reload"}},
    {"a crash on a ticket starts again from the packaged page",
     {"navigate " + T + " once", "commit " + T, "crash"},
     {"load " + T, "load " + P}},

    // Closing.
    {"a page that never answers cannot keep the window past 3 s",
     {"start", "commit " + A, "close", "after 2999", "after 1"},
     {"load " + P, "ask page", "after 2999", "after 1", "close"}},
    {"a page's question on screen has no deadline; staying keeps the window",
     {"start", "commit " + A, "close", "page-asks", "after 600000", "page-stays", "close",
      "page-allows"},
     {"load " + P, "ask page", "after 600000", "kept", "ask page", "close"}},
    {"running downloads are asked about first; keeping them keeps the window",
     {"start", "downloads", "close", "keep", "close", "cancel", "page-allows"},
     {"load " + P, "ask downloads", "kept", "ask downloads", "cancel downloads", "ask page",
      "close"}},
    {"no page to ask closes at once",
     {"start", "no-page", "close", "after 600000"},
     {"load " + P, "ask page", "close", "after 600000"}},
    {"a page closing its window by itself is not obeyed",
     {"start", "commit " + A, "page-closes", "page-allows", "after 600000"},
     {"load " + P, "(not asked)", "after 600000"}},
    {"a driven test session's close is obeyed",
     {"start", "commit " + A, "page-closes"},
     {"load " + P, "close"},
     milliseconds(0),
     true},
};

class WindowDay : public ::testing::TestWithParam<Case> {};

TEST_P(WindowDay, AsksThePortForWhatTheStepsCallFor) {
  const Case& c = GetParam();
  FakeWindowPort port;
  WindowController window(port, setup_logging_to(port, c.automation), window_spec(c.hold));
  for (const auto& line : c.steps) step(window, port, line);
  for (auto& line : port.log) line = first_line(line);
  EXPECT_EQ(port.log, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Steps, WindowDay, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name;
  for (char c : std::string(info.param.name))
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

// The question carries the address as a value of its own, so no address can end the script.
TEST(WindowQuestion, NamesTheAddressAsAScriptValue) {
  FakeWindowPort port;
  WindowController window(port, setup_logging_to(port), window_spec());
  window.committed(A);
  const std::string tricky = "https://video.example/\"+alert(1)+\"";
  window.navigation({.url = tricky, .frame = FrameTarget::unknown}, [](bool) {});
  ASSERT_EQ(port.log.size(), 1u);
  EXPECT_NE(port.log[0].find("\"https://video.example/\\\"+alert(1)+\\\"\""), std::string::npos)
      << port.log[0];
}

// A window closed while its question is out refuses the held navigation, and the late
// answer reaches nothing.
TEST(WindowQuestion, AWindowGoneRefusesWhatItHeld) {
  FakeWindowPort port;
  std::vector<bool> answers;
  {
    WindowController window(port, setup_logging_to(port), window_spec());
    window.committed(A);
    window.navigation({.url = Embed, .frame = FrameTarget::unknown},
                      [&answers](bool proceed) { answers.push_back(proceed); });
    EXPECT_TRUE(answers.empty());
  }
  EXPECT_EQ(answers, std::vector<bool>{false});
}

// A window that goes leaves nothing behind on the loop: its retry, its hang wait and its
// closing deadline are cancelled, and nothing happens afterwards.
TEST(WindowLifetime, AWindowGoneLeavesNoTimerBehind) {
  FakeWindowPort port;
  {
    WindowController window(port, setup_logging_to(port), window_spec());
    window.committed(A);
    window.load_failed(B, LoadFailure::refused);               // a retry in 2 s
    window.responsiveness_changed(false, milliseconds(3000));  // the offer in 7 s
    window.request_close();                                    // the page's deadline in 3 s
    EXPECT_EQ(port.running_timers(), 3u);
  }
  EXPECT_EQ(port.running_timers(), 0u);
  auto before = port.log;
  port.advance(milliseconds(600000));
  EXPECT_EQ(port.log, before);
}

// Quit asked the window; keeping it open ends that for the window.
TEST(WindowClosing, KeepingTheWindowEndsTheQuitForIt) {
  FakeWindowPort port;
  port.downloads = true;
  WindowController window(port, setup_logging_to(port), window_spec());
  window.request_close(true);
  EXPECT_TRUE(window.closing_for_quit());
  window.downloads_answered(true);
  EXPECT_FALSE(window.closing_for_quit());
  EXPECT_EQ(port.log, (Lines{"ask downloads", "kept"}));
}

}  // namespace
}  // namespace shell
