// What a window does about a failed load, a web process that ends and one that stops
// answering, on the in-memory web view: each case is a list of engine events and what the
// view was asked to do in reply. The real engines' translations are covered end to end.
#include "shell/view_recovery.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "shell/fake_web_view.hpp"

namespace shell {
namespace {

using std::chrono::milliseconds;
using Lines = std::vector<std::string>;

// The start address given to every recovery in this file. It is what gets reloaded when nothing
// has been committed yet, and where the renewal sends kTicket.
const std::string kPage = "quorvel-page://localhost/index.html";
const std::string kApp = "https://app.quorvel.test/desk?x=1";
const std::string kOther = "https://app.quorvel.test/other";
// An address that admits one visit; the window's renewal sends it back through kPage.
const std::string kTicket = "https://app.quorvel.test/desktop/open?ticket=t1";

// Returns no reason both for "stopped" and for a word it does not know. The second also marks the
// test as failed, so a typing error in a table cannot pass as a load stopped on purpose.
std::optional<LoadFailure> reason_named(const std::string& name) {
  if (name == "refused") return LoadFailure::refused;
  if (name == "offline") return LoadFailure::offline;
  if (name == "timeout") return LoadFailure::timed_out;
  if (name == "stopped") return std::nullopt;  // replaced or stopped on purpose
  ADD_FAILURE() << "unknown reason " << name;
  return std::nullopt;
}

// Builds the failure page's content as a short label, which the log then shows after the address.
// A refused load of kApp reads "show", the address, "unreachable:refused", so a case can tell
// which reason reached the page.
std::string page_name(LoadFailure reason) {
  switch (reason) {
    case LoadFailure::refused:
      return "unreachable:refused";
    case LoadFailure::offline:
      return "unreachable:offline";
    case LoadFailure::timed_out:
      return "unreachable:timeout";
    default:
      return "unreachable:other";
  }
}

// Runs one step, "<event> [argument...]", against the recovery. An "after" step also notes
// itself in the log, so that what a timer did shows where in time it happened.
void step(ViewRecovery& recovery, FakeWebView& view, const std::string& line) {
  // Words that a step leaves out stay empty strings. Steps that need a number pass theirs to stoi
  // or stoull, which throw on an empty word.
  std::istringstream words(line);
  std::string event, first, second;
  words >> event >> first >> second;
  if (event == "start") {
    recovery.load_started();
  } else if (event == "commit") {
    recovery.committed(first);
  } else if (event == "fail") {
    // True means that the recovery put its own page in place. The note follows the "show" entry
    // because the call has logged that already. In the tables, a commit of the same address right
    // after such a failure is that page arriving, not the web page, which is why the retry still
    // follows.
    bool own = recovery.load_failed(first, reason_named(second));
    if (own) view.log.push_back("(own page)");
  } else if (event == "network") {
    recovery.network_returned();
  } else if (event == "crash") {
    // The flag tells whether the program asked for the end. False is a crash and leads to a reload
    // or the stopped page; true must lead to nothing.
    recovery.web_process_ended(false);
  } else if (event == "ended") {
    recovery.web_process_ended(true);
  } else if (event == "hung") {
    // The number is how long the page has already been silent when the engine reports it. It
    // counts towards the 10 s: after "hung 3000" the offer is due 7000 ms later, and after "hung
    // 12000" it is due at once.
    recovery.responsiveness_changed(false, milliseconds(std::stoi(first)));
  } else if (event == "answers") {
    recovery.responsiveness_changed(true);
  } else if (event == "wait") {
    recovery.hang_answered(HangChoice::wait);
  } else if (event == "reload") {
    recovery.hang_answered(HangChoice::reload);
  } else if (event == "input") {
    // Zero means that no new probe is to be sent, as happens while one is still unanswered. Any
    // other value is the probe's number, which "answered" must hand back for the answer to count.
    if (auto probe = recovery.input_given(); probe != 0)
      view.log.push_back("probe " + std::to_string(probe));
  } else if (event == "answered") {
    recovery.probe_answered(std::stoull(first));
  } else if (event == "dialog") {
    // Any word but "open" closes a dialog. The opens are counted, so after two of them a single
    // close does not yet start the wait.
    recovery.modal_dialog(first == "open");
  } else if (event == "loading" || event == "idle") {
    // Changes the fake's state without telling the recovery, which finds out when a retry falls
    // due and it looks at the view.
    view.loading = event == "loading";
  } else if (event == "after") {
    // Logged before the clock moves, so the entries made by timers stand after the step that set
    // them off.
    view.log.push_back(line);
    view.advance(milliseconds(std::stoi(first)));
  } else {
    ADD_FAILURE() << "unknown step " << line;
  }
}

// The expected lines are compared with the entire log, in order. An action too many fails a case
// just as a missing one does, which is how the cases that end in a long "after" prove that nothing
// more happens.
struct Case {
  const char* name;
  Lines steps;
  Lines expected;
};

// Short copies for the step lines below. They have to stand before the tables, which join them
// into strings while the globals are being initialised.
const std::string A = kApp, B = kOther, P = kPage, T = kTicket;

// Times add up over the steps, and the pairs around a limit differ by 1 ms. A crash 59999 ms after
// a reload shows the stopped page, one after 60000 ms reloads again. With input at 0 and "hung
// 3000" reported 3000 ms later, both silences began at 0, so the offer comes at 3000 + 6999 + 1 =
// 10000 ms. A retry due at 2000 ms while another load runs is skipped, and the next turn comes
// 5000 ms later, at 2000 + 4999 + 1 = 7000 ms.
const Case kCases[] = {
    // A web process that ends unexpectedly.
    {"a crash on the packaged page reloads it", {"commit " + P, "crash"}, {"reload " + P}},
    {"a crash on the web app reloads its last committed address",
     {"commit " + P, "commit " + A, "crash"},
     {"reload " + A}},
    {"a crash before anything committed reloads the start address", {"crash"}, {"reload " + P}},
    {"a second crash within a minute of the reload shows the stopped page",
     {"commit " + A, "crash", "after 59999", "commit " + A, "crash", "after 600000"},
     {"reload " + A, "after 59999", "show " + A + " stopped", "after 600000"}},
    {"a second crash a minute after the reload reloads again",
     {"commit " + A, "crash", "after 60000", "commit " + A, "crash"},
     {"reload " + A, "after 60000", "reload " + A}},
    {"a page reloaded by hand that ends within that minute shows the stopped page again",
     {"commit " + A, "crash", "commit " + A, "crash", "commit " + A, "after 10000", "commit " + A,
      "crash"},
     {"reload " + A, "show " + A + " stopped", "after 10000", "show " + A + " stopped"}},
    {"an end the program asked for is not a crash", {"commit " + A, "ended"}, {}},

    // A web process that stops answering.
    {"a page that has not answered for 10 s gets the offer",
     {"commit " + A, "hung 3000", "after 6999", "after 1"},
     {"after 6999", "after 1", "offer"}},
    {"an engine that says so late gets the offer at once",
     {"hung 12000", "after 0"},
     {"after 0", "offer"}},
    {"the offer goes away by itself when the page answers again",
     {"hung 3000", "after 7000", "answers", "after 60000"},
     {"after 7000", "offer", "withdraw", "after 60000"}},
    {"a page that answers within 10 s gets no offer",
     {"hung 3000", "after 6000", "answers", "after 60000"},
     {"after 6000", "after 60000"}},
    {"waiting takes the offer away and offers again after 10 s more without an answer",
     {"hung 3000", "hung 3000", "after 7000", "wait", "after 9999", "after 1"},
     {"after 7000", "offer", "withdraw", "after 9999", "after 1", "offer"}},
    {"reloading ends the web process and reloads the address, and that end is no crash",
     {"commit " + A, "hung 3000", "after 7000", "reload", "ended", "after 600000"},
     {"after 7000", "offer", "withdraw", "end process", "reload " + A, "after 600000"}},
    {"a crash takes the offer away and reloads",
     {"commit " + A, "hung 3000", "after 7000", "crash", "after 600000"},
     {"after 7000", "offer", "withdraw", "reload " + A, "after 600000"}},

    // A modal dialog of the program's (print) over the page: the page waits for it.
    {"no offer while a dialog is open, however long the page waits for it",
     {"commit " + A, "dialog open", "hung 3000", "after 60000", "answers", "dialog closed",
      "after 60000"},
     {"after 60000", "after 60000"}},
    {"a dialog opened over the offer takes it away",
     {"hung 3000", "after 7000", "dialog open", "after 60000"},
     {"after 7000", "offer", "withdraw", "after 60000"}},
    {"a page still not answering once the dialog closed gets the offer 10 s later",
     {"dialog open", "hung 3000", "after 30000", "dialog closed", "after 9999", "after 1"},
     {"after 30000", "after 9999", "after 1", "offer"}},
    {"the wait starts only once the last of two dialogs closed",
     {"dialog open", "dialog open", "hung 3000", "dialog closed", "after 30000", "dialog closed",
      "after 10000"},
     {"after 30000", "after 10000", "offer"}},
    {"a close without an open changes nothing",
     {"dialog closed", "hung 3000", "after 7000"},
     {"after 7000", "offer"}},

    // The user's input that the web process does not answer (a probe through it, unanswered).
    {"input left unanswered gets the offer 10 s after it",
     {"commit " + A, "input", "after 2999", "after 1", "after 6999", "after 1"},
     {"probe 1", "after 2999", "after 1", "after 6999", "after 1", "offer"}},
    {"input answered in time gets no offer, and the next input probes again",
     {"input", "after 2999", "answered 1", "input", "answered 2", "after 60000"},
     {"probe 1", "after 2999", "probe 2", "after 60000"}},
    {"more input while a probe is on its way sends no other",
     {"input", "input", "input", "after 1000", "input", "answered 1", "input"},
     {"probe 1", "after 1000", "probe 2"}},
    {"a late answer before the offer: no offer",
     {"input", "after 5000", "answered 1", "after 60000"},
     {"probe 1", "after 5000", "after 60000"}},
    {"a late answer takes the offer away",
     {"input", "after 10000", "answered 1", "after 60000"},
     {"probe 1", "after 10000", "offer", "withdraw", "after 60000"}},
    {"an answer to another probe than the one on its way changes nothing",
     {"input", "answered 2", "answered 0", "after 10000"},
     {"probe 1", "after 10000", "offer"}},
    {"the engine saying its process answers keeps the offer of input still unanswered",
     {"input", "after 10000", "answers", "after 60000"},
     {"probe 1", "after 10000", "offer", "after 60000"}},
    {"an answered probe keeps the offer of the engine's verdict",
     {"hung 3000", "input", "answered 1", "after 6999", "after 1"},
     {"probe 1", "after 6999", "after 1", "offer"}},
    {"with both saying so, the wait counts from the earlier",
     {"input", "after 3000", "hung 3000", "after 6999", "after 1"},
     {"probe 1", "after 3000", "after 6999", "after 1", "offer"}},
    {"the offer goes only once both say the process answers",
     {"hung 3000", "input", "after 10000", "answers", "after 1", "answered 1", "after 60000"},
     {"probe 1", "after 10000", "offer", "after 1", "withdraw", "after 60000"}},
    {"an answer to a probe of a process that has ended changes nothing",
     {"commit " + A, "input", "crash", "input", "answered 1", "after 10000"},
     {"probe 1", "reload " + A, "probe 2", "after 10000", "offer"}},
    {"waiting offers again 10 s later while the probe is still unanswered",
     {"input", "after 10000", "wait", "after 9999", "after 1"},
     {"probe 1", "after 10000", "offer", "withdraw", "after 9999", "after 1", "offer"}},
    {"reloading from the offer forgets the probe and probes the new process afresh",
     {"commit " + A, "input", "after 10000", "reload", "ended", "answered 1", "input",
      "after 2999"},
     {"probe 1", "after 10000", "offer", "withdraw", "end process", "reload " + A, "probe 2",
      "after 2999"}},
    {"no offer for unanswered input while a dialog is open; 10 s once it closed",
     {"dialog open", "input", "after 60000", "dialog closed", "after 9999", "after 1"},
     {"probe 1", "after 60000", "after 9999", "after 1", "offer"}},
    {"a probe answered while the dialog is open leaves nothing to offer",
     {"dialog open", "input", "after 5000", "answered 1", "dialog closed", "after 60000"},
     {"probe 1", "after 5000", "after 60000"}},

    // The one-time address is not loaded again: it is asked for afresh through the start page.
    {"a crash on the one-time address starts again from the packaged page",
     {"commit " + P, "commit " + T, "crash"},
     {"reload " + P}},
    {"reloading a hung page on the one-time address starts again from the packaged page",
     {"commit " + T, "hung 3000", "after 7000", "reload"},
     {"after 7000", "offer", "withdraw", "end process", "reload " + P}},
    {"a crash once the web app has moved on reloads where it is",
     {"commit " + T, "commit " + A, "crash"},
     {"reload " + A}},

    // A web page that cannot be loaded.
    {"a failed web page shows the unreachable page and loads again on the schedule",
     {"fail " + A + " refused", "commit " + A, "after 2000", "fail " + A + " refused",
      "commit " + A, "after 5000", "fail " + A + " timeout", "commit " + A, "after 10000",
      "commit " + A, "after 600000"},
     {"show " + A + " unreachable:refused", "(own page)", "after 2000", "reload " + A,
      "show " + A + " unreachable:refused", "(own page)", "after 5000", "reload " + A,
      "show " + A + " unreachable:timeout", "(own page)", "after 10000", "reload " + A,
      "after 600000"}},
    {"an attempt that falls due while another load runs waits for the next turn",
     {"fail " + A + " refused", "commit " + A, "loading", "after 2000", "after 4999", "idle",
      "after 1"},
     {"show " + A + " unreachable:refused", "(own page)", "after 2000", "after 4999", "after 1",
      "reload " + A}},
    {"the network's return loads the page again at once",
     {"fail " + A + " offline", "commit " + A, "network", "loading", "network", "idle",
      "commit " + A, "network"},
     {"show " + A + " unreachable:offline", "(own page)", "reload " + A}},
    {"loads stopped on purpose and addresses that are no web page get nothing",
     {"commit " + A, "fail " + B + " stopped", "fail " + P + " refused", "after 600000"},
     {"after 600000"}},
    {"a failure page that another navigation cancelled is not taken for the page after it",
     {"fail " + A + " refused", "fail " + A + " stopped", "commit " + B, "after 600000"},
     {"show " + A + " unreachable:refused", "(own page)", "after 600000"}},

    // A window that holds nothing back shows its view from the start: nothing to reveal.
    {"a window without a hold never reveals",
     {"start", "commit " + P, "after 1000", "start", "commit " + A, "crash"},
     {"after 1000", "reload " + A}},
};

// A window that holds its first page for 200 ms once committed.
constexpr milliseconds kHold{200};

// Run with the view held back. Whichever comes first reveals it: the hold running out, the next
// load starting, a crash or a failed load. With a load of 5000 ms the page is committed at 5000
// and revealed at 5200, not at 200. A next load that starts 100 ms after the commit reveals at
// once, and the 100 ms still left must not produce a second "reveal".
const Case kHoldCases[] = {
    {"a start that goes on to another page shows the view as that load begins",
     {"start", "commit " + P, "after 100", "start", "commit " + A, "after 1000"},
     {"after 100", "reveal", "after 1000"}},
    {"a first page that stays is shown once it has been committed for the hold",
     {"start", "commit " + P, "after 199", "after 1", "start", "commit " + A, "after 1000"},
     {"after 199", "after 1", "reveal", "after 1000"}},
    {"the hold counts from the commit, however long the load took",
     {"start", "after 5000", "commit " + P, "after 199", "after 1"},
     {"after 5000", "after 199", "after 1", "reveal"}},
    {"a crash of the held page shows the view and reloads the page",
     {"start", "commit " + P, "crash", "after 1000"},
     {"reveal", "reload " + P, "after 1000"}},
    {"a crash before the first commit shows the view too",
     {"start", "crash"},
     {"reveal", "reload " + P}},
    {"a first load that fails shows the view; one stopped on purpose does not",
     {"start", "fail " + P + " stopped", "after 100", "fail " + A + " refused"},
     {"after 100", "reveal", "show " + A + " unreachable:refused", "(own page)"}},
    {"the view is revealed once, whatever follows",
     {"start", "commit " + P, "start", "commit " + A, "after 1000", "crash", "start",
      "commit " + A},
     {"reveal", "after 1000", "reload " + A}},
};

// GoogleTest finds this by its name and by the namespace of Case, and uses it wherever it prints
// the parameter. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// Empty, because run_case builds everything a case needs. TEST_P wants a class of its own to tie
// the table to the test body.
class ViewRecoveryCase : public ::testing::TestWithParam<Case> {};

// Plays a case's steps in order against a new view and recovery, then compares the log. The view
// stands outside the inner block so that it outlives the recovery and its timers can be counted
// afterwards.
void run_case(const Case& c, milliseconds hold) {
  FakeWebView view;
  // One function makes the page for a failed load from its reason, the other the page shown after
  // repeated crashes. Both return plain labels that can be read in the log.
  RecoveryPages pages{page_name, [] { return std::string("stopped"); }};
  {
    ViewRecovery recovery(view, pages, kPage, hold);
    // Consulted for the address that is to be loaded again. The one-time address becomes the start
    // page and every other address comes back unchanged, so a crash on kTicket logs a reload of
    // kPage, while a crash after moving on to kApp reloads kApp.
    recovery.renew_addresses_with(
        [](const std::string& url) { return url == kTicket ? kPage : url; });
    for (const auto& line : c.steps) {
      // Names the step in a failure raised while it runs, such as an unknown event. The comparison
      // of the log comes after the loop and does not carry it.
      SCOPED_TRACE(line);
      step(recovery, view, line);
    }
    // Compared while the recovery still exists, so whatever its destructor may ask of the view is
    // not part of the expected lines.
    EXPECT_EQ(view.log, c.expected);
  }
  // Several cases end with a timer still pending, for instance one that stops at "after 2999" with
  // a probe unanswered. The destructor has to cancel it, or the timer would later call into a
  // recovery that is gone.
  EXPECT_EQ(view.running_timers(), 0u) << "a timer outlived the recovery";
}

// Test names may not contain spaces or punctuation, so each such character becomes an underscore:
// "a crash on" turns into a_crash_on. Names must also be unique within a suite, so two cases must
// not differ in punctuation alone.
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  // The cast in the loop is needed because isalnum is undefined for negative values, which a plain
  // char can have outside ASCII.
  for (char c : std::string(info.param.name))
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// A hold of zero means the view is visible from the start, so no "reveal" may turn up in any of
// these logs.
TEST_P(ViewRecoveryCase, AsksTheViewForWhatTheEventsCallFor) {
  run_case(GetParam(), milliseconds(0));
}

// Without this line the table would not be run at all. A case added to kCases is picked up here by
// itself.
INSTANTIATE_TEST_SUITE_P(Events, ViewRecoveryCase, ::testing::ValuesIn(kCases), case_name);

// A second class is needed because a table is bound to a suite by its class name, and these cases
// have to run with kHold instead of zero.
class HeldFirstPageCase : public ::testing::TestWithParam<Case> {};

TEST_P(HeldFirstPageCase, RevealsTheViewOnceWhenTheFirstPageIsLeftOrHasStayed) {
  run_case(GetParam(), kHold);
}

// The prefix Events can be used again because the suite name differs, which keeps the full test
// names apart.
INSTANTIATE_TEST_SUITE_P(Events, HeldFirstPageCase, ::testing::ValuesIn(kHoldCases), case_name);

// Without pages of its own the window keeps the engine's: nothing is shown or retried, and
// a crash still reloads once.
TEST(ViewRecovery, WithoutPagesLeavesFailuresToTheEngine) {
  // The clock does not move between the two crashes, so the second falls well within the minute.
  // With pages it would show the stopped one; here there is none, so nothing is logged for it.
  FakeWebView view;
  ViewRecovery recovery(view, {}, kPage);
  // False tells the caller that the failure was not taken over, so the engine's own error page
  // stays.
  EXPECT_FALSE(recovery.load_failed(kApp, LoadFailure::refused));
  recovery.committed(kApp);
  recovery.web_process_ended(false);
  recovery.committed(kApp);
  recovery.web_process_ended(false);
  // Ten minutes, far beyond the longest retry delay of 30 s. A retry left over from the failed
  // load, or a late second reload, would show up in the log.
  view.advance(milliseconds(600000));
  EXPECT_EQ(view.log, (Lines{"reload " + kApp}));
}

TEST(RetrySchedule, BacksOffThenWaitsThirtySecondsAndStartsOverWhenReset) {
  using std::chrono::seconds;
  RetrySchedule schedule;
  // The delays grow through 2, 5 and 10 s and then stay at 30. Asking for 30 three times shows
  // that the last value repeats and the schedule does not run out.
  for (auto expected : {2, 5, 10, 30, 30, 30}) EXPECT_EQ(schedule.next(), seconds(expected));
  schedule.reset();
  EXPECT_EQ(schedule.next(), seconds(2));
  // Checked as well because a reset that merely returned 2 once and then went back to 30 would
  // pass the line before.
  EXPECT_EQ(schedule.next(), seconds(5));
}

}  // namespace
}  // namespace shell
