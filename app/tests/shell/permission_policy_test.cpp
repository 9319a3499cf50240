// Who may ask for what, on a window whose bar is a recording fake: each case names the
// decisions already taken and one request, and says what the page is answered and what the
// user is asked.
#include "shell/permission_policy.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace shell {
namespace {

using Kind = PermissionKind;

// These origins are initialised before kCases further down, which copies them. Globals of one
// source file are built in the order they stand, so a table moved above them would read strings
// that do not exist yet.
const std::string kApp = "https://app.quorvel.test";
const std::string kPackaged = "quorvel-page://localhost";
const std::string kForeign = "https://elsewhere.example";
// Differs from kApp in the port alone. A policy that compared hosts would take it for the web app
// and put up a question, and the case that uses it would fail.
const std::string kAppOnOtherPort = "https://app.quorvel.test:8443";

// Keeps two views of the same questions. A row in shown stays there after the question is gone, so
// its size counts how often the user was asked, while on_screen holds just the ids not yet
// withdrawn.
class RecordingBar final : public PermissionPort {
 public:
  void show_question(std::uint64_t id, const std::string& text) override {
    shown.push_back({id, text});
    on_screen.push_back(id);
  }
  // Erasing an id that is not in the list does nothing, so withdrawing a question twice goes
  // unnoticed here. The tests look at what is left on screen, not at the number of withdrawals.
  void withdraw_question(std::uint64_t id) override { std::erase(on_screen, id); }
  struct Row {
    std::uint64_t id;
    std::string text;
  };
  std::vector<Row> shown;
  std::vector<std::uint64_t> on_screen;
};

// Stores a copy of the whole set of decisions at each save. The size of kept is therefore the
// number of saves, and an empty kept proves that nothing was written.
class RecordingKeeper final : public DecisionKeeper {
 public:
  void keep(const PermissionDecisions& decisions) override { kept.push_back(decisions); }
  std::vector<PermissionDecisions> kept;
};

// What the page was told: nothing yet, or allowed / not allowed.
struct Outcome {
  std::optional<bool> allowed;
  // Counted apart from the value because a second answer would simply overwrite allowed. Two
  // answers of true would look like one without this.
  int calls = 0;
};

PermissionPolicy::Answer record(Outcome& outcome) {
  return [&outcome](bool allowed) {
    outcome.allowed = allowed;
    ++outcome.calls;
  };
}

// The two origins are the one that asks and the one of the page in the window. They are equal
// here; the refused frames in kCases differ in exactly this pair, in either direction.
PermissionRequest from_app(Kind kind) {
  return {kind, kApp, kApp, AskingFrame::main};
}

// The order of the members matters: bar and keeper are built before the policy that is handed
// them, and destroyed after it. The policy can thus still reach the bar when it refuses open
// requests in its destructor.
struct Fixture {
  explicit Fixture(PermissionDecisions decisions = {})
      : policy(kApp, std::move(decisions), bar, keeper) {}
  RecordingBar bar;
  RecordingKeeper keeper;
  PermissionPolicy policy;
};

// Lets a case state its earlier decisions in one expression. Origin and kind together select a
// decision, so an entry for kForeign or for another kind must leave the web app's request open.
PermissionDecisions decided(std::initializer_list<std::tuple<std::string, Kind, Decision>> list) {
  PermissionDecisions decisions;
  for (const auto& [origin, kind, decision] : list) decisions.set(origin, kind, decision);
  return decisions;
}

struct Case {
  const char* name;
  PermissionDecisions before;
  PermissionRequest request;
  std::optional<bool> answered;  // nullopt: a question is on screen instead
  // Compared when answered is nullopt. The other cases leave it empty, because for them the test
  // demands that no question was shown at all.
  std::string question;
};

// The refused cases come in pairs with the asked ones: with nothing decided, kApp inside kApp
// leads to a question, while kForeign inside kApp gets false. Two cases also store an allow for
// kApp first, to show that the origin check wins over a remembered decision.
const Case kCases[] = {
    {"the web app's main frame is asked about notifications",
     {},
     from_app(Kind::notifications),
     std::nullopt,
     "https://app.quorvel.test wants to send notifications"},
    {"camera and microphone",
     {},
     from_app(Kind::camera_microphone),
     std::nullopt,
     "https://app.quorvel.test wants to use your camera and microphone"},
    {"screen sharing",
     {},
     from_app(Kind::screen_sharing),
     std::nullopt,
     "https://app.quorvel.test wants to share your screen"},
    {"location",
     {},
     from_app(Kind::location),
     std::nullopt,
     "https://app.quorvel.test wants to know your location"},
    {"reading the clipboard",
     {},
     from_app(Kind::clipboard_read),
     std::nullopt,
     "https://app.quorvel.test wants to see what you copied"},
    {"a frame of the web app's own origin inside the web app asks too",
     {},
     {Kind::location, kApp, kApp, AskingFrame::sub},
     std::nullopt,
     "https://app.quorvel.test wants to know your location"},
    {"a frame whose frame the engine does not name is judged by its origins",
     {},
     {Kind::notifications, kApp, kApp, AskingFrame::unknown},
     std::nullopt,
     "https://app.quorvel.test wants to send notifications"},
    {"a cross-origin frame in the web app is refused without a question",
     {},
     {Kind::notifications, kForeign, kApp, AskingFrame::sub},
     false,
     {}},
    {"a cross-origin frame is refused even where the web app is allowed",
     decided({{kApp, Kind::camera_microphone, Decision::allow}}),
     {Kind::camera_microphone, kForeign, kApp, AskingFrame::sub},
     false,
     {}},
    {"the web app framed by a foreign page is refused",
     decided({{kApp, Kind::notifications, Decision::allow}}),
     {Kind::notifications, kApp, kForeign, AskingFrame::sub},
     false,
     {}},
    {"the packaged sign-in page is never asked for",
     {},
     {Kind::notifications, kPackaged, kPackaged, AskingFrame::main},
     false,
     {}},
    {"a foreign page in the main frame is never asked for",
     {},
     {Kind::location, kForeign, kForeign, AskingFrame::main},
     false,
     {}},
    {"the app's host on another port is another origin",
     {},
     {Kind::location, kAppOnOtherPort, kAppOnOtherPort, AskingFrame::main},
     false,
     {}},
    {"an opaque origin (sandboxed frame, data: document) is refused",
     {},
     {Kind::clipboard_read, "", kApp, AskingFrame::sub},
     false,
     {}},
    {"an allowed kind is answered at once",
     decided({{kApp, Kind::notifications, Decision::allow}}),
     from_app(Kind::notifications),
     true,
     {}},
    {"a refused kind is answered at once",
     decided({{kApp, Kind::location, Decision::deny}}),
     from_app(Kind::location),
     false,
     {}},
    {"a decision for one kind does not answer another",
     decided({{kApp, Kind::notifications, Decision::allow}}), from_app(Kind::camera_microphone),
     std::nullopt, "https://app.quorvel.test wants to use your camera and microphone"},
    {"a decision for another origin does not answer the web app",
     decided({{kForeign, Kind::notifications, Decision::allow}}), from_app(Kind::notifications),
     std::nullopt, "https://app.quorvel.test wants to send notifications"},
};

TEST(PermissionPolicy, WhoIsAskedAndWhatTheyRead) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new policy for each case, so that no decision or open question carries over from the case
    // before.
    Fixture f(c.before);
    Outcome outcome;
    f.policy.request(c.request, record(outcome));
    EXPECT_EQ(outcome.allowed, c.answered);
    // Asks whether the optional holds a value, not whether that value is true. A case that expects
    // false, a refusal, takes this branch as well.
    if (c.answered) {
      EXPECT_EQ(outcome.calls, 1);
      EXPECT_TRUE(f.bar.shown.empty());
    } else {
      EXPECT_EQ(outcome.calls, 0);
      // Fatal, because the next line reads the first row and there must be one.
      ASSERT_EQ(f.bar.shown.size(), 1u);
      EXPECT_EQ(f.bar.shown[0].text, c.question);
    }
    EXPECT_TRUE(f.keeper.kept.empty()) << "nothing is decided until the user answers";
  }
}

// Runs the whole path once for each answer: the request shows a question, the click settles it and
// saves the decision, and a second request is settled from memory. Don't Allow has to be
// remembered just as Allow is.
TEST(PermissionPolicy, TheUsersAnswerIsGivenAndRemembered) {
  for (bool allow : {true, false}) {
    SCOPED_TRACE(allow ? "Allow" : "Don't Allow");
    Fixture f;
    Outcome first;
    f.policy.request(from_app(Kind::notifications), record(first));
    ASSERT_EQ(f.bar.shown.size(), 1u);
    f.policy.answered(f.bar.shown[0].id, allow);
    // An empty optional is not equal to false, so in the round for Don't Allow this still fails if
    // the page was never told.
    EXPECT_EQ(first.allowed, allow);
    EXPECT_TRUE(f.bar.on_screen.empty());
    ASSERT_EQ(f.keeper.kept.size(), 1u);
    EXPECT_EQ(f.keeper.kept[0].find(kApp, Kind::notifications),
              allow ? Decision::allow : Decision::deny);

    Outcome again;
    f.policy.request(from_app(Kind::notifications), record(again));
    EXPECT_EQ(again.allowed, allow);
    EXPECT_EQ(f.bar.shown.size(), 1u) << "a remembered answer asks no second time";
  }
}

// Two location requests and one for notifications give two rows, not three. One click on the
// location row has to settle both requests that wait on it and leave the other row alone.
TEST(PermissionPolicy, RequestsOfOneKindShareTheQuestionOnScreen) {
  Fixture f;
  Outcome first, second, other_kind;
  f.policy.request(from_app(Kind::location), record(first));
  f.policy.request(from_app(Kind::location), record(second));
  f.policy.request(from_app(Kind::notifications), record(other_kind));
  ASSERT_EQ(f.bar.shown.size(), 2u);
  EXPECT_NE(f.bar.shown[0].id, f.bar.shown[1].id);
  f.policy.answered(f.bar.shown[0].id, true);
  EXPECT_EQ(first.allowed, true);
  EXPECT_EQ(second.allowed, true);
  // Both outcomes hold a value by now, so each was called at least once. A sum of 2 then leaves
  // exactly one call for each.
  EXPECT_EQ(first.calls + second.calls, 2);
  EXPECT_FALSE(other_kind.allowed.has_value()) << "the other question still waits";
  EXPECT_EQ(f.bar.on_screen, std::vector<std::uint64_t>{f.bar.shown[1].id});
}

// A navigation settles the open request with false but stores no decision. A stored deny would
// silently refuse the next request, which the last lines rule out.
TEST(PermissionPolicy, ANavigationRefusesWhatIsStillAskedForThatRequestOnly) {
  Fixture f;
  Outcome asked, answered_late;
  f.policy.request(from_app(Kind::camera_microphone), record(asked));
  // Copied before the navigation so that the late click below can use the id of a question that is
  // gone.
  const std::uint64_t id = f.bar.shown.at(0).id;
  f.policy.navigated();
  EXPECT_EQ(asked.allowed, false);
  EXPECT_TRUE(f.bar.on_screen.empty());
  EXPECT_TRUE(f.keeper.kept.empty()) << "nothing is remembered";
  EXPECT_FALSE(f.policy.decisions().find(kApp, Kind::camera_microphone));

  // A click on a row that was already withdrawn changes nothing.
  f.policy.answered(id, true);
  EXPECT_EQ(asked.calls, 1);
  EXPECT_TRUE(f.keeper.kept.empty());

  f.policy.request(from_app(Kind::camera_microphone), record(answered_late));
  // The first row is still counted in shown although it was withdrawn, so 2 means one new
  // question.
  EXPECT_EQ(f.bar.shown.size(), 2u) << "the next request asks again";
  EXPECT_FALSE(answered_late.allowed.has_value());
}

// The answer callback calls back into the policy while answered() is still running. The decision
// must be stored before the callbacks run, or the inner request would find none and show a second
// question.
TEST(PermissionPolicy, AnAnswerThatAsksAgainFindsTheDecisionMade) {
  Fixture f;
  Outcome inner;
  f.policy.request(from_app(Kind::notifications), [&](bool allowed) {
    // Inside the lambda a failed assertion leaves just the lambda. The inner request is then not
    // made, and the check on inner below fails too.
    ASSERT_TRUE(allowed);
    f.policy.request(from_app(Kind::notifications), record(inner));
  });
  f.policy.answered(f.bar.shown.at(0).id, true);
  EXPECT_EQ(inner.allowed, true);
  EXPECT_EQ(f.bar.shown.size(), 1u);
}

// Forgetting must reach the keeper as one save of an empty set, not merely clear the memory, or
// the old decisions would still be stored.
TEST(PermissionPolicy, SigningOutForgetsEveryDecision) {
  Fixture f(decided(
      {{kApp, Kind::notifications, Decision::allow}, {kApp, Kind::location, Decision::deny}}));
  f.policy.forget_all();
  ASSERT_EQ(f.keeper.kept.size(), 1u);
  EXPECT_TRUE(f.keeper.kept[0].entries().empty());
  Outcome outcome;
  f.policy.request(from_app(Kind::notifications), record(outcome));
  EXPECT_FALSE(outcome.allowed.has_value());
  EXPECT_EQ(f.bar.shown.size(), 1u);
}

// Does without Fixture because the policy has to be destroyed while the outcome, bar and keeper
// can still be examined. Its destructor answers the open request with false, once, and saves
// nothing.
TEST(PermissionPolicy, AWindowThatGoesRefusesWhatItStillAsks) {
  RecordingBar bar;
  RecordingKeeper keeper;
  Outcome outcome;
  {
    PermissionPolicy policy(kApp, {}, bar, keeper);
    policy.request(from_app(Kind::screen_sharing), record(outcome));
    EXPECT_FALSE(outcome.allowed.has_value());
  }
  EXPECT_EQ(outcome.allowed, false);
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_TRUE(keeper.kept.empty());
}

}  // namespace
}  // namespace shell
