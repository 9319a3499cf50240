// How a window closes, on the in-memory window: each case is a list of events (the user's
// requests and answers, the page's, time passing) and what the window was asked to do.
#include "shell/close_policy.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "shell/fake_closing_window.hpp"

namespace shell {
namespace {

using Lines = std::vector<std::string>;

// One table row. The two flags set up the window before the policy is built, and the expected
// lines are the whole log in order, holding what the window was asked to do as well as the notes
// step() adds.
struct Case {
  const char* what;
  bool downloads;
  bool has_page;
  Lines events;
  Lines expected;
};

// Plays one event. Only "after" carries a number, in milliseconds; for the others ms stays 0 and
// is not used.
void step(ClosePolicy& policy, FakeClosingWindow& window, const std::string& line) {
  std::istringstream words(line);
  std::string event;
  long long ms = 0;
  words >> event >> ms;
  if (event == "close") {
    policy.requested();
  } else if (event == "keep") {
    policy.downloads_answered(true);
  } else if (event == "cancel") {
    policy.downloads_answered(false);
  } else if (event == "question") {
    policy.page_asks_user();
  } else if (event == "allowed") {
    // A false result means that no answer from the page was awaited; the note makes that visible
    // in the log.
    if (!policy.page_allowed()) window.log.push_back("(not asked)");
  } else if (event == "after") {
    // Logged before the clock moves, so whatever a timer does during the wait appears after this
    // line.
    window.log.push_back(line);
    window.advance(std::chrono::milliseconds(ms));
  } else {
    ADD_FAILURE() << "unknown event " << line;
  }
}

TEST(ClosePolicy, Table) {
  // The deadline is 3000 ms from asking the page: nothing happens after 2999, and one more
  // millisecond closes the window. Repeated requests do not restart it, as 1000 + 2000 closes
  // although "close" came again in between. A question shown to the user lifts it, so 60000 ms
  // pass without effect.
  const Case cases[] = {
      {.what = "a page without a question closes as soon as it answers",
       .downloads = false,
       .has_page = true,
       .events = {"close", "allowed"},
       .expected = {"ask page", "close"}},
      {.what = "no web process: nothing to ask",
       .downloads = false,
       .has_page = false,
       .events = {"close"},
       .expected = {"ask page", "close"}},
      {.what = "the page's question is shown: no deadline while the user thinks",
       .downloads = false,
       .has_page = true,
       .events = {"close", "question", "after 60000", "allowed"},
       .expected = {"ask page", "after 60000", "close"}},
      {.what = "staying keeps the window; closing again asks again",
       .downloads = false,
       .has_page = true,
       .events = {"close", "question", "after 5000", "close", "allowed"},
       .expected = {"ask page", "after 5000", "ask page", "close"}},
      {.what = "a page that never answers cannot keep the window",
       .downloads = false,
       .has_page = true,
       .events = {"close", "after 2999", "after 1"},
       .expected = {"ask page", "after 2999", "after 1", "close"}},
      {.what = "more requests while the page is asked add nothing",
       .downloads = false,
       .has_page = true,
       .events = {"close", "close", "after 1000", "close", "after 2000"},
       .expected = {"ask page", "after 1000", "after 2000", "close"}},
      {.what = "a running download is asked about first; keeping it keeps the window",
       .downloads = true,
       .has_page = true,
       .events = {"close", "keep", "after 10000"},
       .expected = {"ask downloads", "kept", "after 10000"}},
      {.what = "cancelling the downloads goes on to the page",
       .downloads = true,
       .has_page = true,
       .events = {"close", "cancel", "allowed"},
       .expected = {"ask downloads", "cancel downloads", "ask page", "close"}},
      {.what = "one question about downloads at a time",
       .downloads = true,
       .has_page = true,
       .events = {"close", "close", "keep", "close"},
       .expected = {"ask downloads", "kept", "ask downloads"}},
      {.what = "a page closing itself is not obeyed",
       .downloads = false,
       .has_page = true,
       .events = {"allowed", "question"},
       .expected = {"(not asked)"}},
      {.what = "the page's answer after the deadline changes nothing more",
       .downloads = false,
       .has_page = true,
       .events = {"close", "after 3000", "allowed"},
       .expected = {"ask page", "after 3000", "close", "(not asked)"}},
  };
  for (const auto& c : cases) {
    FakeClosingWindow window;
    window.downloads = c.downloads;
    window.has_page = c.has_page;
    // Declared after the window it refers to, so it is destroyed first and can still stop its
    // timer there.
    ClosePolicy policy(window);
    for (const auto& event : c.events) step(policy, window, event);
    EXPECT_EQ(window.log, c.expected) << c.what;
  }
}

TEST(ClosePolicy, LeavesNoTimerBehind) {
  FakeClosingWindow window;
  {
    // The inner scope ends the policy while the window lives on, so the timers can be counted
    // afterwards.
    ClosePolicy policy(window);
    policy.requested();
    EXPECT_EQ(window.running_timers(), 1u);
    // Once the user is being asked, the timer is stopped, not merely ignored.
    policy.page_asks_user();
    EXPECT_EQ(window.running_timers(), 0u);
    // Asks the page again, so that a timer is running when the policy is destroyed.
    policy.requested();
    EXPECT_EQ(window.running_timers(), 1u);
  }
  EXPECT_EQ(window.running_timers(), 0u);
}

}  // namespace
}  // namespace shell
