// How a window closes, on the in-memory window: each case is a list of events (the user's
// requests and answers, the page's, time passing) and what the window was asked to do.
#include "shell/close_policy.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "shell/fake_closing_window.hpp"

namespace shell {
namespace {

using Lines = std::vector<std::string>;

struct Case {
  const char* what;
  bool downloads;
  bool has_page;
  Lines events;
  Lines expected;
};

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
    if (!policy.page_allowed()) window.log.push_back("(not asked)");
  } else if (event == "after") {
    window.log.push_back(line);
    window.advance(std::chrono::milliseconds(ms));
  } else {
    ADD_FAILURE() << "unknown event " << line;
  }
}

TEST(ClosePolicy, Table) {
  const Case cases[] = {
      {"a page without a question closes as soon as it answers",
       false,
       true,
       {"close", "allowed"},
       {"ask page", "close"}},
      {"no web process: nothing to ask", false, false, {"close"}, {"ask page", "close"}},
      {"the page's question is shown: no deadline while the user thinks",
       false,
       true,
       {"close", "question", "after 60000", "allowed"},
       {"ask page", "after 60000", "close"}},
      {"staying keeps the window; closing again asks again",
       false,
       true,
       {"close", "question", "after 5000", "close", "allowed"},
       {"ask page", "after 5000", "ask page", "close"}},
      {"a page that never answers cannot keep the window",
       false,
       true,
       {"close", "after 2999", "after 1"},
       {"ask page", "after 2999", "after 1", "close"}},
      {"more requests while the page is asked add nothing",
       false,
       true,
       {"close", "close", "after 1000", "close", "after 2000"},
       {"ask page", "after 1000", "after 2000", "close"}},
      {"a running download is asked about first; keeping it keeps the window",
       true,
       true,
       {"close", "keep", "after 10000"},
       {"ask downloads", "kept", "after 10000"}},
      {"cancelling the downloads goes on to the page",
       true,
       true,
       {"close", "cancel", "allowed"},
       {"ask downloads", "cancel downloads", "ask page", "close"}},
      {"one question about downloads at a time",
       true,
       true,
       {"close", "close", "keep", "close"},
       {"ask downloads", "kept", "ask downloads"}},
      {"a page closing itself is not obeyed",
       false,
       true,
       {"allowed", "question"},
       {"(not asked)"}},
      {"the page's answer after the deadline changes nothing more",
       false,
       true,
       {"close", "after 3000", "allowed"},
       {"ask page", "after 3000", "close", "(not asked)"}},
  };
  for (const auto& c : cases) {
    FakeClosingWindow window;
    window.downloads = c.downloads;
    window.has_page = c.has_page;
    ClosePolicy policy(window);
    for (const auto& event : c.events) step(policy, window, event);
    EXPECT_EQ(window.log, c.expected) << c.what;
  }
}

TEST(ClosePolicy, LeavesNoTimerBehind) {
  FakeClosingWindow window;
  {
    ClosePolicy policy(window);
    policy.requested();
    EXPECT_EQ(window.running_timers(), 1u);
    policy.page_asks_user();
    EXPECT_EQ(window.running_timers(), 0u);
    policy.requested();
    EXPECT_EQ(window.running_timers(), 1u);
  }
  EXPECT_EQ(window.running_timers(), 0u);
}

}  // namespace
}  // namespace shell
