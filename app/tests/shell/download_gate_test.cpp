// Downloads a page starts by itself: each case is a list of page loads, downloads and the
// user's answers in the bar, and what became of each download and what the bar asked.
#include "shell/download_gate.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

namespace shell {
namespace {

using Lines = std::vector<std::string>;

// Holds just the last model drawn. Several draws within one step overwrite each other, and
// note_bar reads what is left once the step is over.
class RecordingBarView : public BarView {
 public:
  void render(const BarModel& model) override { shown = model; }
  BarModel shown;
};

struct Case {
  const char* name;
  // GoogleTest finds this by argument-dependent lookup and prints a failing case by its name.
  friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
  Lines steps;
  Lines expected;
};

// "page <origin>" | "user" (a download the user's click started) | "page-started" (one the
// page started by itself) | "allow" | "block" | "gone" (the window goes).
class Gate {
 public:
  // The bar is read after the event has run, so a download's outcome is logged before the change
  // of question that came with it: "allow" gives "save 2" first and "asks nothing" second.
  void step(const std::string& line) {
    std::istringstream words(line);
    std::string event, origin;
    words >> event;
    if (event == "page") {
      // A bare "page" leaves the origin empty, which is how the last case gets a question about
      // "This page".
      words >> origin;
      gate_->page_load(origin);
    } else if (event == "user" || event == "page-started") {
      // The number is copied into the callback because the answer may come steps later, when the
      // counter has moved on: with 2 waiting and 3 the user's own, the log reads "save 3" and then
      // "drop 2".
      auto number = std::to_string(++downloads_);
      gate_->started(event == "user",
                     [this, number](bool go) { log.push_back((go ? "save " : "drop ") + number); });
    } else if (event == "allow" || event == "block") {
      // Goes through the bar as a real press would. The bar carries choices as plain ints, hence
      // the cast from the enum.
      bar_.press({BarSection::prompt, DownloadGate::kQuestionKey},
                 static_cast<int>(event == "allow" ? DownloadGate::Choice::allow
                                                   : DownloadGate::Choice::block));
    } else if (event == "gone") {
      // Destroys the gate while the bar and the log live on, so what its waiting callbacks are
      // told at that moment can still be logged.
      gate_.reset();
    } else {
      ADD_FAILURE() << "unknown step " << line;
    }
    note_bar();
  }
  Lines log;

 private:
  // What the bar asks, when it changes: its text and the names of its answers.
  void note_bar() {
    // Stays empty when no prompt row is shown, which stands for "no question" in the comparison
    // below.
    std::string now;
    for (const auto& row : view_.shown.rows) {
      if (row.id.section != BarSection::prompt) continue;
      now = "asks: " + row.text;
      for (const auto& button : row.buttons) now += " [" + button.label + "|" + button.name + "]";
    }
    // Logs changes, not states: a third download that joins a question already up adds no second
    // "asks" line. As asked_ starts empty, a bar that never asked logs nothing either.
    if (now == asked_) return;
    asked_ = now;
    log.push_back(now.empty() ? "asks nothing" : now);
  }

  // The order matters: the bar is built on the view and the gate on the bar. Members are destroyed
  // in reverse, so the gate goes while the bar and the log its callbacks write to still exist.
  RecordingBarView view_;
  WindowBar bar_{view_};
  std::unique_ptr<DownloadGate> gate_ = std::make_unique<DownloadGate>(bar_);
  int downloads_ = 0;
  std::string asked_;
};

// Spelled exactly as note_bar builds it, each answer as label and name. It must stay above kCases,
// which copies it during start-up initialisation.
const std::string kAsks =
    "asks: https://widget.example wants to download several files"
    " [_Allow|Allow https://widget.example to download several files]"
    " [_Block|Block https://widget.example from downloading several files]";

// The free download is counted per page load. In the reload case 2 waits, the second load drops it
// and takes the question away, and 3 is saved unasked as the first of the new load, so that 4 is
// the one that asks.
const Case kCases[] = {
    {"the first download a page starts by itself is saved without a question",
     {"page https://widget.example", "page-started"},
     {"save 1"}},
    {"a second waits for the bar's question; Allow saves it and the rest of the page load",
     {"page https://widget.example", "page-started", "page-started", "allow", "page-started"},
     {"save 1", kAsks, "save 2", "asks nothing", "save 3"}},
    {"Block drops it and every later one of that page load, asking nothing more",
     {"page https://widget.example", "page-started", "page-started", "page-started", "block",
      "page-started"},
     {"save 1", kAsks, "drop 2", "drop 3", "asks nothing", "drop 4"}},
    {"many at once ask once; all wait for the one answer",
     {"page https://widget.example", "page-started", "page-started", "page-started", "page-started",
      "allow"},
     {"save 1", kAsks, "save 2", "save 3", "save 4", "asks nothing"}},
    {"the user's own downloads never ask, and do not use up the page's first",
     {"page https://widget.example", "user", "user", "user", "page-started", "user"},
     {"save 1", "save 2", "save 3", "save 4", "save 5"}},
    {"the user's download goes while the page's waits for its answer",
     {"page https://widget.example", "page-started", "page-started", "user", "block"},
     {"save 1", kAsks, "save 3", "drop 2", "asks nothing"}},
    {"a new page load forgets the count and the answer, and drops what still waits",
     {"page https://widget.example", "page-started", "page-started", "page https://widget.example",
      "page-started", "page-started", "block", "page https://widget.example", "page-started"},
     {"save 1", kAsks, "drop 2", "asks nothing", "save 3", kAsks, "drop 4", "asks nothing",
      "save 5"}},
    {"the window going drops what waits",
     {"page https://widget.example", "page-started", "page-started", "gone"},
     {"save 1", kAsks, "drop 2", "asks nothing"}},
    {"a page with no origin to name is named as the page",
     {"page", "page-started", "page-started"},
     {"save 1",
      "asks: This page wants to download several files [_Allow|Allow This page to download "
      "several files] [_Block|Block This page from downloading several files]"}},
};

class DownloadGateCase : public ::testing::TestWithParam<Case> {};

// Each case gets its own Gate, so download numbers start at 1 again.
TEST_P(DownloadGateCase, SavesDropsAndAsksAsTheStepsCallFor) {
  Gate gate;
  for (const auto& line : GetParam().steps) gate.step(line);
  EXPECT_EQ(gate.log, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Steps, DownloadGateCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string name;
                           // GoogleTest takes only letters, digits and underscores in a
                           // parameter's name, so the sentence is flattened. Two cases must not
                           // flatten to the same name.
                           for (char c : std::string(info.param.name))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
}  // namespace shell
