// A window's downloads and its bar on a fake port and a fake clock: each case is a script of
// engine events and presses, and what the bar then shows (every control by the name a screen
// reader says) and what the engine was asked. The files are real, in a folder of the test's
// own. The engines' translations are covered end to end.
#include "shell/download_list.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "shell/bar.hpp"
#include "shell/fake_timers.hpp"

namespace shell {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Lines = std::vector<std::string>;

// One line per row: "text · detail · [progress name = value] · button names"; a close button
// shows as "×name".
std::string shown(const BarRow& row) {
  // Empty details and absent progress leave no separator behind, so an expected line holds just
  // the parts the row has.
  std::string line = row.text;
  if (!row.detail.empty()) line += " · " + row.detail;
  if (row.progress) line += " · [" + row.progress->name + " = " + row.progress->value + "]";
  for (const auto& button : row.buttons)
    line += std::string(" · ") + (button.close ? "×" : "") + button.name;
  return line;
}

class FakeBarView : public BarView {
 public:
  void render(const BarModel& model) override {
    // Counts each draw, even one that leaves the lines the same; that is how a test can tell a
    // needless redraw from none.
    ++renders;
    lines.clear();
    for (const auto& row : model.rows) lines.push_back(shown(row));
  }
  Lines lines;
  int renders = 0;
};

// The engine and the desktop as the list asks them; every request is logged.
class FakePort : public DownloadPort {
 public:
  // The bar is the real one: rows go from the list through show_rows to the bar and on to the fake
  // view, so the cases cover list and bar together. The bar must outlive the port.
  explicit FakePort(WindowBar& bar) : bar_(bar) {}
  void cancel(DownloadId id) override { log.push_back("cancel " + std::to_string(id)); }
  // Logs the request and returns what the test has set in restart_as. The list must then act on
  // the answer: afresh, resumed or refused.
  Restart restart(DownloadId id, const std::string& url) override {
    log.push_back("restart " + std::to_string(id) + " " + url);
    return restart_as;
  }
  // Logs the file name alone, as the folder above it has a random name in each run.
  void open(const fs::path& file) override { log.push_back("open " + file.filename().string()); }
  void show_in_folder(const fs::path& file) override {
    log.push_back("show in folder " + file.filename().string());
  }
  void show_rows(const std::vector<BarRow>& rows) override { bar_.show_downloads(rows); }
  // Nothing fires on its own: a callback runs when a test advances the fake clock, so a wait of
  // minutes costs no time.
  TimerId start_timer(milliseconds delay, std::function<void()> fire) override {
    return timers.start(delay, std::move(fire));
  }
  void cancel_timer(TimerId id) override { timers.cancel(id); }

  Lines log;
  Restart restart_as = Restart::afresh;
  FakeTimers timers;

 private:
  WindowBar& bar_;
};

class DownloadListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array and not a pointer to a literal, because mkdtemp puts the name it chose in
    // place of the X's.
    char pattern[] = "/tmp/quorvel-download-list-test-XXXXXX";
    // A fatal failure here makes GoogleTest skip the test body, so no test runs on with an empty
    // root.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    // Only a path so far. Asking the list for a destination creates the folder, which leaves the
    // "unwritable" step room to put a file there first.
    folder_ = root_ / "Downloads";
    // Closes the loop: the list draws on the bar through the port, and a press on a download's row
    // comes back to the list as its item number and choice.
    bar_.on_downloads_pressed(
        [this](std::uint64_t item, int choice) { list_.press(item, choice); });
    // The list hears which of its items has the keyboard, or nullopt when none has; a fold that is
    // due waits on this.
    bar_.on_downloads_focus([this](std::optional<std::uint64_t> item) { list_.focus(item); });
  }
  void TearDown() override {
    // The overload with an error code does not throw for a file that cannot be removed, so
    // cleaning up does not turn a passing test into a failing one.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Presses the control that a screen reader calls `name`.
  void press(const std::string& name) {
    // Looks among the controls shown now, so a press also checks that the control is there. The
    // first match wins if two rows share a name, and the return leaves the loops at once, as the
    // press may change the rows.
    for (const auto& row : bar_.model().rows)
      for (const auto& button : row.buttons)
        if (button.name == name) return bar_.press(row.id, button.choice);
    ADD_FAILURE() << "no control named " << name << " on the bar";
  }

  // Runs one step: "add <url>", "dest <id> <name>", "progress <id> <bytes> [total]",
  // "finish <id>", "fail <id>", "cancelled <id>", "press <name…>", "after <ms>".
  void step(const std::string& line) {
    // All words are read up front; those a step lacks stay empty, which is how "progress" tells
    // that no total was given.
    std::istringstream words(line);
    std::string event, first, second, third;
    words >> event >> first >> second >> third;
    // A lambda, so that the number is parsed only in the branches that have one. Parsing it here
    // would throw on the address of an "add".
    auto id = [&] { return static_cast<DownloadId>(std::stoull(first)); };
    if (event == "add") {
      list_.add(first);
    } else if (event == "dest") {
      // Plays the engine's part: the list says where to write, and the bytes go there as a real
      // file. No path comes back when the folder cannot be used, and then nothing is written.
      auto temp = list_.destination(id(), folder_, second);
      if (temp) std::ofstream(*temp) << "bytes of " << second;
      if (temp) last_temp_ = *temp;
    } else if (event == "progress") {
      // Without a total the list gets nullopt, not zero, and the row shows an amount: "progress 1
      // 1500000" gives 1.5 MB, while "progress 1 250 1000" gives 25 %.
      list_.progress(
          id(), std::stoull(second),
          third.empty() ? std::nullopt : std::optional<std::uint64_t>(std::stoull(third)));
    } else if (event == "finish") {
      list_.finished(id());
    } else if (event == "fail") {
      // Leaves the resumable argument to its default; tests that need a failure with its file kept
      // call failed themselves.
      list_.failed(id(), DownloadFailure::connection_lost);
    } else if (event == "cancelled") {
      list_.cancelled(id());
    } else if (event == "press") {
      // Control names contain spaces, so the rest of the line is taken whole after the six
      // characters of "press ": "press Show a.txt in folder" presses "Show a.txt in folder".
      press(line.substr(6));
    } else if (event == "focus") {
      list_.focus(first == "none" ? std::nullopt
                                  : std::optional<std::uint64_t>(std::stoull(first)));
    } else if (event == "after") {
      // Runs the timers that fall due on the way, so "after 4999" and "after 5000" lie on either
      // side of the fold.
      port_.timers.advance(milliseconds(std::stoi(first)));
    } else {
      ADD_FAILURE() << "unknown step " << line;
    }
  }
  void run(const Lines& steps) {
    for (const auto& line : steps) step(line);
  }
  // A download of `name` from /files/<name> that has arrived.
  Lines arrived(int id, const std::string& name) {
    // The "add" step carries no number: the list numbers downloads from 1 in the order they are
    // added. The id given here must be the one the list will hand out next.
    return {"add https://app.test/files/" + name, "dest " + std::to_string(id) + " " + name,
            "finish " + std::to_string(id)};
  }

  // Hidden files are listed too, so a leftover partial file shows up. The order of a directory
  // listing is unspecified; sort the names before comparing more than one.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_))
      found.push_back(entry.path().filename().string());
    return found;
  }

  fs::path root_;
  fs::path folder_;
  fs::path last_temp_;  // where the engine was last told to write
  // Each of these four is built on the one before it. Destruction runs the other way, so the list
  // goes first, while the port whose timers it cancels is still there.
  FakeBarView view_;
  WindowBar bar_{view_};
  FakePort port_{bar_};
  DownloadList list_{port_};
};

// The bar is compared once, after the last step, but the engine's log covers the whole script, so
// an empty one means nothing was asked at any point.
struct Case {
  const char* name;
  Lines steps;
  Lines bar;     // what the bar shows afterwards
  Lines engine;  // what the engine and the desktop were asked
};

// Defined above kCases because the table is built from it at start-up, in order of definition. It
// is a std::string so that adding a literal to it joins the two.
const std::string U = "https://app.test/files/";

// Two limits run through the table: a row folds or goes after 5000 ms, and three rows show before
// the rest wait. Just-finished rows do not use up the three: with 1 and 2 finished and 3, 4 and 5
// running, five rows show and no "more" line. A failed row does: with 2 failed and 1, 3, 4 and 5
// running, the first three show and the line says "2 more". Downloads finished at the same fake
// time fold together, so three of them give one line that says 3.
const Case kCases[] = {
    {"a running download names its progress with its value, and Cancel names the file",
     {"add " + U + "report.pdf", "dest 1 report.pdf", "progress 1 250 1000"},
     {"report.pdf · 250 bytes of 1.0 kB · [Downloading report.pdf = 25 %] · Cancel report.pdf"},
     {}},
    {"a size the engine does not know: the value is how much has come",
     {"add " + U + "a.bin", "dest 1 a.bin", "progress 1 1500000"},
     {"a.bin · 1.5 MB · [Downloading a.bin = 1.5 MB] · Cancel a.bin"},
     {}},
    {"Cancel asks the engine, and its report says Cancelled until the row goes",
     {"add " + U + "a.bin", "dest 1 a.bin", "press Cancel a.bin", "cancelled 1"},
     {"a.bin · Cancelled · ×Dismiss a.bin"},
     {"cancel 1"}},
    {"a finished download offers Open and Show in folder, naming the file",
     {"add " + U + "report.pdf", "dest 1 report.pdf", "finish 1", "press Open report.pdf",
      "press Show report.pdf in folder"},
     {"report.pdf · Finished · Open report.pdf · Show report.pdf in folder · ×Dismiss report.pdf"},
     {"open report.pdf", "show in folder report.pdf"}},
    {"a failed download offers Retry, which starts it again from the same address",
     {"add " + U + "broken.bin", "dest 1 broken.bin", "fail 1", "press Retry broken.bin"},
     {"broken.bin · 0 bytes · [Downloading broken.bin = 0 bytes] · Cancel broken.bin"},
     {"restart 1 " + U + "broken.bin"}},
    {"a retried download that arrives lands and is offered like any other",
     {"add " + U + "broken.bin", "dest 1 broken.bin", "fail 1", "press Retry broken.bin",
      "dest 1 broken.bin", "finish 1", "press Open broken.bin"},
     {"broken.bin · Finished · Open broken.bin · Show broken.bin in folder · ×Dismiss broken.bin"},
     {"restart 1 " + U + "broken.bin", "open broken.bin"}},
    {"a retry the engine refuses leaves the failure as it was",
     {"add " + U + "broken.bin", "dest 1 broken.bin", "fail 1", "refuse restarts",
      "press Retry broken.bin"},
     {"broken.bin · Connection lost · Retry broken.bin · ×Dismiss broken.bin"},
     {"restart 1 " + U + "broken.bin"}},
    {"a failed download stays until dismissed, however long",
     {"add " + U + "broken.bin", "dest 1 broken.bin", "fail 1", "after 600000",
      "press Dismiss broken.bin"},
     {},
     {}},
    {"a cancelled download goes by itself after the fold's time, not before",
     {"add " + U + "a.bin", "dest 1 a.bin", "cancelled 1", "after 4999"},
     {"a.bin · Cancelled · ×Dismiss a.bin"},
     {}},
    {"a cancelled download is gone after the fold's time",
     {"add " + U + "a.bin", "dest 1 a.bin", "cancelled 1", "after 5000"},
     {},
     {}},
    {"a finished download is still its own row just before it folds",
     {"add " + U + "r.pdf", "dest 1 r.pdf", "finish 1", "after 4999"},
     {"r.pdf · Finished · Open r.pdf · Show r.pdf in folder · ×Dismiss r.pdf"},
     {}},
    {"finished downloads fold into one summary line",
     {"add " + U + "a.txt", "dest 1 a.txt", "finish 1", "add " + U + "b.txt", "dest 2 b.txt",
      "finish 2", "add " + U + "c.txt", "dest 3 c.txt", "finish 3", "after 5000"},
     {"3 downloads finished · Show finished downloads · ×Clear finished downloads"},
     {}},
    {"one finished download folds into a line that says one",
     {"add " + U + "a.txt", "dest 1 a.txt", "finish 1", "after 5000"},
     {"1 download finished · Show finished downloads · ×Clear finished downloads"},
     {}},
    {"the summary's Show lists them, each with Open and Show in folder, and Hide folds again",
     {"add " + U + "a.txt", "dest 1 a.txt", "finish 1", "add " + U + "b.txt", "dest 2 b.txt",
      "finish 2", "after 5000", "press Show finished downloads", "press Open b.txt",
      "press Show a.txt in folder"},
     {"2 downloads finished · Hide finished downloads · ×Clear finished downloads",
      "a.txt · Finished · Open a.txt · Show a.txt in folder",
      "b.txt · Finished · Open b.txt · Show b.txt in folder"},
     {"open b.txt", "show in folder a.txt"}},
    {"clearing the finished ones leaves no bar at all",
     {"add " + U + "a.txt", "dest 1 a.txt", "finish 1", "after 5000",
      "press Show finished downloads", "press Clear finished downloads"},
     {},
     {}},
    {"a name taken already: the row names the file where it landed",
     {"add " + U + "r.pdf", "dest 1 r.pdf", "finish 1", "add " + U + "r.pdf", "dest 2 r.pdf",
      "finish 2", "press Open r (1).pdf"},
     {"r.pdf · Finished · Open r.pdf · Show r.pdf in folder · ×Dismiss r.pdf",
      "r (1).pdf · Finished · Open r (1).pdf · Show r (1).pdf in folder · ×Dismiss r (1).pdf"},
     {"open r (1).pdf"}},
    {"at most three rows of downloads show; the rest wait in one line",
     {"add " + U + "1.bin", "dest 1 1.bin", "add " + U + "2.bin", "dest 2 2.bin",
      "add " + U + "3.bin", "dest 3 3.bin", "add " + U + "4.bin", "dest 4 4.bin",
      "add " + U + "5.bin", "dest 5 5.bin", "fail 2"},
     {"1.bin · 0 bytes · [Downloading 1.bin = 0 bytes] · Cancel 1.bin",
      "2.bin · Connection lost · Retry 2.bin · ×Dismiss 2.bin",
      "3.bin · 0 bytes · [Downloading 3.bin = 0 bytes] · Cancel 3.bin",
      "2 more · Show all downloads"},
     {}},
    {"Show all shows every one, so that the last can be cancelled",
     {"add " + U + "1.bin", "dest 1 1.bin", "add " + U + "2.bin", "dest 2 2.bin",
      "add " + U + "3.bin", "dest 3 3.bin", "add " + U + "4.bin", "dest 4 4.bin",
      "press Show all downloads", "press Cancel 4.bin"},
     {"1.bin · 0 bytes · [Downloading 1.bin = 0 bytes] · Cancel 1.bin",
      "2.bin · 0 bytes · [Downloading 2.bin = 0 bytes] · Cancel 2.bin",
      "3.bin · 0 bytes · [Downloading 3.bin = 0 bytes] · Cancel 3.bin",
      "4.bin · 0 bytes · [Downloading 4.bin = 0 bytes] · Cancel 4.bin",
      "4 downloads · Show fewer downloads"},
     {"cancel 4"}},
    {"Show fewer folds them again",
     {"add " + U + "1.bin", "add " + U + "2.bin", "add " + U + "3.bin", "add " + U + "4.bin",
      "press Show all downloads", "press Show fewer downloads"},
     {"download · 0 bytes · [Downloading download = 0 bytes] · Cancel download",
      "download · 0 bytes · [Downloading download = 0 bytes] · Cancel download",
      "download · 0 bytes · [Downloading download = 0 bytes] · Cancel download",
      "1 more · Show all downloads"},
     {}},
    {"downloads that have just finished push no running one out",
     {"add " + U + "1.bin", "dest 1 1.bin", "add " + U + "2.bin", "dest 2 2.bin",
      "add " + U + "3.bin", "dest 3 3.bin", "add " + U + "4.bin", "dest 4 4.bin", "finish 1",
      "finish 2", "add " + U + "5.bin", "dest 5 5.bin"},
     {"1.bin · Finished · Open 1.bin · Show 1.bin in folder · ×Dismiss 1.bin",
      "2.bin · Finished · Open 2.bin · Show 2.bin in folder · ×Dismiss 2.bin",
      "3.bin · 0 bytes · [Downloading 3.bin = 0 bytes] · Cancel 3.bin",
      "4.bin · 0 bytes · [Downloading 4.bin = 0 bytes] · Cancel 4.bin",
      "5.bin · 0 bytes · [Downloading 5.bin = 0 bytes] · Cancel 5.bin"},
     {}},
    {"a row that ends lets a waiting one up, and folds",
     {"add " + U + "1.bin", "dest 1 1.bin", "add " + U + "2.bin", "dest 2 2.bin",
      "add " + U + "3.bin", "dest 3 3.bin", "add " + U + "4.bin", "dest 4 4.bin", "finish 1",
      "after 5000"},
     {"2.bin · 0 bytes · [Downloading 2.bin = 0 bytes] · Cancel 2.bin",
      "3.bin · 0 bytes · [Downloading 3.bin = 0 bytes] · Cancel 3.bin",
      "4.bin · 0 bytes · [Downloading 4.bin = 0 bytes] · Cancel 4.bin",
      "1 download finished · Show finished downloads · ×Clear finished downloads"},
     {}},
    {"a finished row the keyboard is on does not fold under it",
     {"add " + U + "r.pdf", "dest 1 r.pdf", "finish 1", "focus 1", "after 60000"},
     {"r.pdf · Finished · Open r.pdf · Show r.pdf in folder · ×Dismiss r.pdf"},
     {}},
    {"it folds as the keyboard leaves it",
     {"add " + U + "r.pdf", "dest 1 r.pdf", "finish 1", "focus 1", "after 60000", "focus none"},
     {"1 download finished · Show finished downloads · ×Clear finished downloads"},
     {}},
    {"the keyboard on another row holds back no fold",
     {"add " + U + "a.bin", "dest 1 a.bin", "add " + U + "r.pdf", "dest 2 r.pdf", "finish 2",
      "focus 1", "after 5000"},
     {"a.bin · 0 bytes · [Downloading a.bin = 0 bytes] · Cancel a.bin",
      "1 download finished · Show finished downloads · ×Clear finished downloads"},
     {}},
    {"a cancelled row the keyboard is on goes once it leaves",
     {"add " + U + "a.bin", "dest 1 a.bin", "cancelled 1", "focus 1", "after 5000", "focus 1",
      "focus none"},
     {},
     {}},
    {"a folder that cannot be written fails at once and offers Retry",
     {"add " + U + "x.txt", "unwritable", "dest 1 x.txt"},
     {"x.txt · Download folder not writable · Retry x.txt · ×Dismiss x.txt"},
     {}},
    {"what the engine reports after a download ended changes nothing",
     {"add " + U + "a.bin", "dest 1 a.bin", "cancelled 1", "progress 1 5 10", "finish 1", "fail 1"},
     {"a.bin · Cancelled · ×Dismiss a.bin"},
     {}},
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class DownloadListCases : public DownloadListTest, public ::testing::WithParamInterface<Case> {};

TEST_P(DownloadListCases, ShowsAndAsks) {
  const Case& c = GetParam();
  for (const auto& line : c.steps) {
    // This step and the next set the scene and are no engine events, so they are handled here and
    // not in step. The refusal holds for each later restart of the case.
    if (line == "refuse restarts") {
      port_.restart_as = DownloadPort::Restart::refused;
    } else if (line == "unwritable") {
      // A plain file at the folder's path stops it from being created, even for a user whom
      // permission bits would not stop. It has to come before the first "dest", which would create
      // the folder.
      std::ofstream(folder_) << "a file where the folder should be";
    } else {
      step(line);
    }
  }
  EXPECT_EQ(view_.lines, c.bar);
  EXPECT_EQ(port_.log, c.engine);
}

INSTANTIATE_TEST_SUITE_P(Downloads, DownloadListCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           // Test names allow letters, digits and underscores only. The cast keeps
                           // isalnum defined for bytes that are negative as plain char.
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// The choices a state does not offer do nothing, whatever asks for them (a stale press, a
// keyboard shortcut of a row that changed meanwhile).
TEST_F(DownloadListTest, ChoicesAStateDoesNotOfferDoNothing) {
  run({"add " + U + "a.bin", "dest 1 a.bin"});
  // Calls the list directly, since press finds only the controls on show and these are not. The
  // download is still running, when Cancel is the one choice offered.
  for (auto action : {DownloadAction::open, DownloadAction::show_in_folder, DownloadAction::retry,
                      DownloadAction::dismiss})
    list_.choose(1, action);
  EXPECT_TRUE(port_.log.empty());
  // Still listed and still running: the Dismiss among the choices above did not take the row away.
  ASSERT_NE(list_.status(1), nullptr);
  EXPECT_TRUE(list_.running());
  run({"finish 1"});
  // Finished now, so the choices turn round: Cancel and Retry are the ones that must be ignored.
  list_.choose(1, DownloadAction::cancel);
  list_.choose(1, DownloadAction::retry);
  EXPECT_TRUE(port_.log.empty());
  list_.choose(7, DownloadAction::open);  // no such download
  EXPECT_TRUE(port_.log.empty());
}

TEST_F(DownloadListTest, CancelAllAsksForEveryRunningOneOnly) {
  // Download 1 has ended before cancel_all runs, so its number must not turn up among the
  // requests.
  run(arrived(1, "done.txt"));
  run({"add " + U + "2.bin", "dest 2 2.bin", "add " + U + "3.bin", "dest 3 3.bin"});
  EXPECT_TRUE(list_.running());
  list_.cancel_all();
  EXPECT_EQ(port_.log, (Lines{"cancel 2", "cancel 3"}));
  // Cancelling is a request; the downloads end when the engine reports it, and after both reports
  // nothing is running.
  run({"cancelled 2", "cancelled 3"});
  EXPECT_FALSE(list_.running());
}

// Retry writes afresh: the failed attempt left nothing, and the new one lands under the name.
TEST_F(DownloadListTest, RetryLandsTheFileUnderItsNameAndLeavesNothingElse) {
  run({"add " + U + "broken.bin", "dest 1 broken.bin", "fail 1"});
  // is_empty throws if the folder is missing, so this also shows that the folder stays when the
  // partial file goes.
  EXPECT_TRUE(fs::is_empty(folder_));
  run({"press Retry broken.bin", "dest 1 broken.bin", "finish 1"});
  // Compares the whole listing, so neither a hidden leftover nor a numbered second copy such as
  // "broken (1).bin" would pass.
  EXPECT_EQ(names(), std::vector<std::string>{"broken.bin"});
}

// A failure the engine can resume keeps its hidden file; Retry resumed goes on in it, and
// the file lands with what came before and after.
TEST_F(DownloadListTest, AResumedRetryGoesOnInTheFileItKept) {
  run({"add " + U + "big.bin", "dest 1 big.bin", "progress 1 16 100"});
  // Called directly because the "fail" step cannot say that the engine is able to resume.
  list_.failed(1, DownloadFailure::connection_lost, /*resumable=*/true);
  ASSERT_EQ(names().size(), 1u);
  // The kept file has a leading dot and something after the name, so it cannot be taken for the
  // finished download. Only the start is checked, as the ending is the list's own affair.
  EXPECT_TRUE(names().front().starts_with(".big.bin.")) << names().front();
  port_.restart_as = DownloadPort::Restart::resumed;
  press("Retry big.bin");
  // The count from before the failure still stands, 16 of 100, hence 16 %. A download started
  // afresh would show 0 bytes.
  EXPECT_EQ(view_.lines, Lines{"big.bin · 16 bytes of 100 bytes · [Downloading big.bin = 16 %] · "
                               "Cancel big.bin"});
  // Appends to the path handed out before the failure. There is no second "dest" step: a resumed
  // engine goes on in the same file.
  std::ofstream(last_temp_, std::ios::app) << " and the rest";
  run({"finish 1"});
  EXPECT_EQ(names(), std::vector<std::string>{"big.bin"});
  // The content tells resuming from starting over: the first part was written by the "dest" step
  // and the second by the append above, and both must be in the landed file.
  std::ifstream landed(folder_ / "big.bin");
  std::string text((std::istreambuf_iterator<char>(landed)), {});
  EXPECT_EQ(text, "bytes of big.bin and the rest");
}

// What a resumable failure kept goes when the row goes, or when the retry starts afresh.
TEST_F(DownloadListTest, WhatAResumableFailureKeptGoesWithItsRowOrAFreshStart) {
  run({"add " + U + "a.bin", "dest 1 a.bin", "add " + U + "b.bin", "dest 2 b.bin"});
  list_.failed(1, DownloadFailure::connection_lost, /*resumable=*/true);
  list_.failed(2, DownloadFailure::connection_lost, /*resumable=*/true);
  EXPECT_EQ(names().size(), 2u);
  // Two ways for a kept file to go: dismissing the row deletes the first, and restarting deletes
  // the second because the port answers afresh by default.
  press("Dismiss a.bin");
  press("Retry b.bin");  // the engine starts it afresh
  EXPECT_TRUE(fs::is_empty(folder_));
  // Starting afresh keeps the number 2 but needs a new destination, as the old hidden file is
  // gone.
  run({"dest 2 b.bin", "finish 2"});
  EXPECT_EQ(names(), std::vector<std::string>{"b.bin"});
}

// The engine resumes a download that kept nothing (its file could not be had): it is
// stopped again, and the row stays as it was.
TEST_F(DownloadListTest, AResumeWithNothingKeptIsStopped) {
  run({"add " + U + "x.txt", "dest 1 x.txt"});
  list_.failed(1, DownloadFailure::connection_lost, /*resumable=*/false);
  // Sets up the mismatch: the engine says it goes on, but the failure was reported as not
  // resumable, so there is no file to go on in.
  port_.restart_as = DownloadPort::Restart::resumed;
  press("Retry x.txt");
  // The order counts: the restart comes first, and its answer is what makes the list cancel. The
  // row keeps its Retry, so the user can try again.
  EXPECT_EQ(port_.log, (Lines{"restart 1 " + U + "x.txt", "cancel 1"}));
  EXPECT_EQ(view_.lines, Lines{"x.txt · Connection lost · Retry x.txt · ×Dismiss x.txt"});
}

// A dismissed or folded row is gone from the bar: pressing what it showed does nothing.
TEST_F(DownloadListTest, APressOnARowThatWentDoesNothing) {
  run(arrived(1, "a.txt"));
  // Row and choice are taken while the row is still shown, as a slow click would carry them; after
  // the fold the model no longer has them.
  BarRowId row = bar_.model().rows.front().id;
  int open = bar_.model().rows.front().buttons.front().choice;
  run({"after 5000"});
  // Straight to the bar, because the fixture's press would report a missing control as a failure.
  bar_.press(row, open);
  EXPECT_TRUE(port_.log.empty());
}

// The timers of a list that goes are cancelled: nothing fires into it afterwards.
TEST_F(DownloadListTest, AListThatGoesLeavesNoTimer) {
  // A port of its own, declared outside the block, so that its timers can still be counted after
  // the list has been destroyed.
  FakePort port(bar_);
  {
    DownloadList list(port);
    list.add(U + "a.txt");
    ASSERT_TRUE(list.destination(1, folder_, "a.txt"));
    list.finished(1);
    list.add(U + "b.txt");
    ASSERT_TRUE(list.destination(2, folder_, "b.txt"));
    list.cancelled(2);
    // One timer for the fold of the finished download and one for the removal of the cancelled
    // one. The count shows there was something to cancel, without which the zero below would prove
    // nothing.
    EXPECT_EQ(port.timers.running(), 2u);
  }
  EXPECT_EQ(port.timers.running(), 0u);
}

// The bar puts the hang offer first, the program's questions next and the downloads last,
// and hands each press to the part whose row it was.
class WindowBarTest : public DownloadListTest {
 protected:
  // What the callbacks were told, in order. Requests about downloads go to the port's log instead,
  // so a press that reached the wrong part would show in the wrong list.
  std::vector<std::string> heard_;
};

TEST_F(WindowBarTest, RowsInOrderAndEachPressToItsOwner) {
  run({"add " + U + "a.bin", "dest 1 a.bin"});
  // Asked after the download's row is there and before the hang offer, so the order of arrival
  // differs from the order expected on the bar. The 7 is the question's number, by which it can be
  // withdrawn.
  bar_.ask(7,
           BarPrompt{.text = "Allow the camera?",
                     .answers = {{.label = "_Allow", .name = "Allow", .choice = 1, .close = false},
                                 {.label = "_Deny", .name = "Deny", .choice = 2, .close = false}},
                     .tone = BarTone::info},
           [this](int answer) { heard_.push_back("answer " + std::to_string(answer)); });
  bar_.offer_hang(true, [this](HangChoice choice) {
    heard_.push_back(choice == HangChoice::wait ? "wait" : "reload");
  });
  EXPECT_EQ(view_.lines,
            (Lines{"Quorvel isn’t responding · Wait · Reload", "Allow the camera? · Allow · Deny",
                   "a.bin · 0 bytes · [Downloading a.bin = 0 bytes] · Cancel a.bin"}));
  press("Reload");
  press("Deny");
  press("Cancel a.bin");
  // "Deny" carries choice 2, so the question's callback gets 2, not the position of the button.
  // The cancelled download is missing here because it went to the port.
  EXPECT_EQ(heard_, (Lines{"reload", "answer 2"}));
  EXPECT_EQ(port_.log, Lines{"cancel 1"});
  // An answered question goes; the hang offer stays until its owner withdraws it.
  EXPECT_EQ(view_.lines.size(), 2u);
  // Withdrawing takes no callback. The download's row is still there, as the engine has not yet
  // reported the cancel.
  bar_.offer_hang(false);
  EXPECT_EQ(view_.lines, Lines{"a.bin · 0 bytes · [Downloading a.bin = 0 bytes] · Cancel a.bin"});
}

// The keyboard on a download's row holds its fold back; on another part's row it does not.
TEST_F(WindowBarTest, TellsTheDownloadsWhereTheKeyboardIs) {
  run(arrived(1, "r.pdf"));
  bar_.offer_hang(true, [](HangChoice) {});
  // The item number in a downloads row is the download's id, here 1, the same number that "focus
  // 1" passes to the list.
  bar_.focus_moved(BarRowId{BarSection::downloads, 1});
  run({"after 5000"});
  EXPECT_EQ(view_.lines.back(),
            "r.pdf · Finished · Open r.pdf · Show r.pdf in folder · ×Dismiss r.pdf");
  // No time passes between this move and the check: the fold was already due and happens as soon
  // as the keyboard is elsewhere, even though it is still on the bar.
  bar_.focus_moved(BarRowId{BarSection::hang, 0});
  EXPECT_EQ(view_.lines.back(),
            "1 download finished · Show finished downloads · ×Clear finished downloads");
}

TEST_F(WindowBarTest, DrawsOnlyWhatChangedAndIgnoresWhatItDoesNotShow) {
  bar_.offer_hang(true, [this](HangChoice) { heard_.push_back("chosen"); });
  // Taken after the first offer, so the counts compared below leave out the draw that put the row
  // up.
  int renders = view_.renders;
  // The same offer again, with a new callback: the rows look no different, so nothing may be
  // drawn.
  bar_.offer_hang(true, [this](HangChoice) { heard_.push_back("chosen"); });
  EXPECT_EQ(view_.renders, renders);
  bar_.press(BarRowId{BarSection::hang, 0}, 5);    // a choice the row does not offer
  bar_.press(BarRowId{BarSection::prompt, 3}, 1);  // a question never asked
  // Withdrawing a question that was never asked is allowed and draws nothing, so an owner need not
  // track whether its question is still up.
  bar_.withdraw(3);
  EXPECT_EQ(view_.renders, renders);
  bar_.offer_hang(false);
  // The row and choice were good a moment ago; with the offer withdrawn, its callback must not run
  // any more.
  bar_.press(BarRowId{BarSection::hang, 0}, 0);  // the offer has gone
  EXPECT_TRUE(heard_.empty());
  EXPECT_TRUE(view_.lines.empty());
}

}  // namespace
}  // namespace shell
