// Which of a page's dialogs the window shows: step scripts on a clock of the test's own.
// Each step is "<second> <what>": a page asking ("print", "alert", "confirm", "prompt",
// "user-print" for the user's own Ctrl+P), the dialog closing ("closed", "closed-stop" when
// the user chose not to allow more), or a new page load ("load"); what the policy decided is
// logged as "show <kind>" (with "+offer" when it offers to stop the page's dialogs) or
// "answer <kind>" for one answered at once, unshown.
#include "shell/dialog_policy.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace shell {
namespace {

using Lines = std::vector<std::string>;

DialogRequest request_named(const std::string& name) {
  if (name == "alert") return {DialogKind::alert, "https://app.quorvel.test"};
  if (name == "confirm") return {DialogKind::confirm, "https://app.quorvel.test"};
  if (name == "prompt") return {DialogKind::prompt, "https://app.quorvel.test"};
  if (name == "print") return {DialogKind::print, "https://app.quorvel.test"};
  if (name == "user-print") return {DialogKind::print, "https://app.quorvel.test", false};
  ADD_FAILURE() << "unknown dialog " << name;
  return {};
}

Lines run(const Lines& steps) {
  DialogPolicy policy;
  const DialogPolicy::Clock::time_point start{};
  DialogRequest open;
  Lines log;
  for (const auto& line : steps) {
    std::istringstream words(line);
    double second = 0;
    std::string what;
    words >> second >> what;
    const auto now = start + std::chrono::duration_cast<DialogPolicy::Clock::duration>(
                                 std::chrono::duration<double>(second));
    if (what == "load") {
      policy.page_loaded();
    } else if (what == "closed" || what == "closed-stop") {
      policy.closed(open, what == "closed-stop", now);
    } else {
      auto request = request_named(what);
      auto decision = policy.asked(request, now);
      if (decision.show) open = request;
      log.push_back((decision.show ? "show " : "answer ") + what +
                    (decision.offer_to_stop ? " +offer" : ""));
    }
  }
  return log;
}

struct Case {
  const char* name;
  Lines steps;
  Lines expected;
};

const Case kCases[] = {
    // One at a time.
    {"a page asking while its dialog is up is answered at once",
     {"0 alert", "0.1 alert", "0.2 print", "0.3 closed", "0.4 confirm"},
     {"show alert", "answer alert", "answer print", "show confirm"}},

    // Scripted print: after each dismissal the next waits, twice as long each time.
    {"a print right after the last was dismissed waits 2 s",
     {"0 print", "1 closed", "1.5 print", "2.999 print", "3 print"},
     {"show print", "answer print", "answer print", "show print"}},
    {"the wait doubles after each dismissal",
     {"0 print", "0 closed", "2 print", "2 closed", "5.9 print", "6 print", "6 closed",
      "13.9 print", "14 print"},
     {"show print", "show print", "answer print", "show print", "answer print",
      "show print +offer"}},
    {"and grows no longer than a minute",
     {"0 print", "0 closed", "2 print", "2 closed", "6 print", "6 closed", "14 print", "14 closed",
      "30 print", "30 closed", "62 print", "62 closed", "121.9 print", "122 print", "122 closed",
      "181.9 print", "182 print"},
     {"show print", "show print", "show print", "show print +offer", "show print +offer",
      "show print +offer", "answer print", "show print +offer", "answer print",
      "show print +offer"}},
    {"a page's print loop every half second gets one dialog per wait",
     {"0 print", "0.2 closed", "0.5 print", "1 print", "1.5 print", "2 print", "2.5 print",
      "2.6 closed", "3 print", "6 print", "7 print"},
     {"show print", "answer print", "answer print", "answer print", "answer print", "show print",
      "answer print", "answer print", "show print"}},
    {"the user's own print is neither held back nor counted",
     {"0 print", "0 closed", "0.5 user-print", "0.6 closed", "0.7 user-print", "0.8 closed",
      "2 alert", "2 closed", "3 alert", "3 closed", "4 alert"},
     {"show print", "show user-print", "show user-print", "show alert", "show alert",
      "show alert +offer"}},
    {"other dialogs do not make a print wait",
     {"0 alert", "0 closed", "0 print"},
     {"show alert", "show print"}},

    // From the fourth dialog of a page load on, the page's dialogs can be stopped.
    {"dialogs of every kind count towards the offer",
     {"0 alert", "1 closed", "1 confirm", "2 closed", "2 print", "3 closed", "3 prompt", "4 closed",
      "4 alert"},
     {"show alert", "show confirm", "show print", "show prompt +offer", "show alert +offer"}},
    {"stopped, the page's dialogs are answered at once until the next load",
     {"0 alert", "0 closed", "1 alert", "1 closed", "2 alert", "2 closed", "3 alert",
      "3 closed-stop", "4 alert", "5 print", "600 confirm", "601 load", "602 alert"},
     {"show alert", "show alert", "show alert", "show alert +offer", "answer alert", "answer print",
      "answer confirm", "show alert"}},
    {"stopped, the user's own print still shows",
     {"0 alert", "0 closed", "1 alert", "1 closed", "2 alert", "2 closed", "3 alert",
      "3 closed-stop", "4 user-print"},
     {"show alert", "show alert", "show alert", "show alert +offer", "show user-print"}},
    {"a new page load counts afresh and forgets the print wait",
     {"0 alert", "0 closed", "1 alert", "1 closed", "2 print", "2 closed", "2.1 load", "2.2 print",
      "2.3 closed", "2.4 alert", "2.5 closed", "2.6 alert"},
     {"show alert", "show alert", "show print", "show print", "show alert", "show alert"}},
    {"declining to stop keeps offering",
     {"0 alert", "0 closed", "1 alert", "1 closed", "2 alert", "2 closed", "3 alert", "3 closed",
      "4 alert"},
     {"show alert", "show alert", "show alert", "show alert +offer", "show alert +offer"}},
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class DialogPolicyCase : public ::testing::TestWithParam<Case> {};

TEST_P(DialogPolicyCase, ShowsWhatThePageMayHaveAndAnswersTheRest) {
  EXPECT_EQ(run(GetParam().steps), GetParam().expected);
}

std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (char c : std::string(info.param.name))
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Steps, DialogPolicyCase, ::testing::ValuesIn(kCases), case_name);

// A frame's dialog names the frame that asks, never the web app around it.
TEST(DialogPolicy, ADialogIsHeadedWithTheOriginOfTheFrameThatAsks) {
  struct Case {
    std::string origin;
    std::string heading;
  };
  const Case cases[] = {
      {"https://app.quorvel.test", "https://app.quorvel.test says"},
      {"https://widget.example", "https://widget.example says"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080 says"},
      {"", ""},
  };
  for (const auto& c : cases) {
    DialogPolicy policy;
    auto decision = policy.asked({DialogKind::alert, c.origin}, {});
    EXPECT_TRUE(decision.show);
    EXPECT_EQ(decision.heading, c.heading) << c.origin;
    // An answered one says the same, should a backend log it.
    EXPECT_EQ(policy.asked({DialogKind::confirm, c.origin}, {}).heading, c.heading);
  }
}

}  // namespace
}  // namespace shell
