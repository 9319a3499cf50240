// The decisions file on the real file system: what it keeps, and that a file it cannot believe
// grants nothing, is reported once and is never written over.
#include "shell/decisions_file.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace shell {
namespace {

namespace fs = std::filesystem;
using Kind = PermissionKind;

const std::string kApp = "https://app.quorvel.test";

// A directory of its own for one test, removed with all its contents when the test ends, even if a
// check returned early.
class Scratch {
 public:
  Scratch() {
    // mkdtemp writes the chosen name over the X's, so it needs a string of its own that it may
    // change.
    std::string pattern = (fs::temp_directory_path() / "quorvel-decisions-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~Scratch() {
    std::error_code ignored;
    // Gives the owner full rights again, in case a test took them away, so that the directory can
    // be emptied. Errors go into a variable because a destructor must not throw.
    fs::permissions(path_, fs::perms::owner_all, ignored);
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write(const fs::path& path, const std::string& text, mode_t mode = 0600) {
  std::ofstream(path, std::ios::binary) << text;
  // Sets the exact mode whatever the umask made of the new file. A failing ASSERT returns from
  // this helper alone; the calling test goes on, marked as failed.
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// A missing file reads as an empty string.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Two origins, three kinds and both answers. Each call builds an equal set, so a test can compare
// what it loaded with a fresh one.
PermissionDecisions some_decisions() {
  PermissionDecisions decisions;
  decisions.set(kApp, Kind::notifications, Decision::allow);
  decisions.set(kApp, Kind::location, Decision::deny);
  decisions.set("http://127.0.0.1:5173", Kind::camera_microphone, Decision::allow);
  return decisions;
}

struct Reports {
  std::vector<std::string> lines;
  DecisionsFile::Report sink() {
    // The callback keeps a pointer to this object, so a Reports has to outlive the DecisionsFile
    // it is given to; the tests declare it first.
    return [this](const std::string& line) { lines.push_back(line); };
  }
};

TEST(DecisionsFile, KeepsWhatWasDecidedPrivatelyAcrossRuns) {
  Scratch dir;
  Reports reports;
  {
    // Lives in a scope of its own, so the second object below has nothing but the file on disk to
    // go by.
    DecisionsFile file(dir.path(), reports.sink());
    EXPECT_TRUE(file.load().entries().empty()) << "no file: nothing decided, nothing wrong";
    file.keep(some_decisions());
  }
  struct stat info {};
  ASSERT_EQ(::stat((dir.path() / "permissions.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  DecisionsFile again(dir.path(), reports.sink());
  EXPECT_EQ(again.load(), some_decisions());
  EXPECT_TRUE(reports.lines.empty());
  // Nothing of the write is left beside it.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(DecisionsFile, StrictReadingRefusesWhatItDoesNotKnow) {
  const std::string good =
      R"({"decisions": [{"origin": "https://app.quorvel.test", "kind": "notifications", "allowed": true}]})";
  // Shows that the whole text is accepted, so that the half cut from it below is refused for the
  // cut and nothing else.
  ASSERT_TRUE(parse_decisions_file(good));
  // One wrong detail is enough to refuse the whole text; nothing is skipped or repaired. Two
  // answers to the same question are refused as well, instead of letting the first or the last one
  // win.
  const struct {
    const char* name;
    std::string text;
  } kDamaged[] = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() / 2)},
      {"not an object", "[]"},
      {"no list", R"({"decisions": {}})"},
      {"another member", R"({"decisions": [], "more": 1})"},
      {"an unknown kind",
       R"({"decisions": [{"origin": "https://a.test", "kind": "bluetooth", "allowed": true}]})"},
      {"allowed as text",
       R"({"decisions": [{"origin": "https://a.test", "kind": "location", "allowed": "true"}]})"},
      {"an entry with a member more",
       R"({"decisions": [{"origin": "https://a.test", "kind": "location", "allowed": true, "x": 0}]})"},
      {"an entry without its answer",
       R"({"decisions": [{"origin": "https://a.test", "kind": "location"}]})"},
      {"an address, not an origin",
       R"({"decisions": [{"origin": "https://a.test/path", "kind": "location", "allowed": true}]})"},
      {"a file: origin",
       R"({"decisions": [{"origin": "file://", "kind": "location", "allowed": true}]})"},
      {"one question answered twice",
       R"({"decisions": [{"origin": "https://a.test", "kind": "location", "allowed": false},)"
       R"({"origin": "https://a.test", "kind": "location", "allowed": true}]})"},
      {"nested past the bound", std::string(100, '[') + std::string(100, ']')},
  };
  for (const auto& c : kDamaged) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(parse_decisions_file(c.text));
  }
}

// A file the program cannot believe: set aside whole, every site asks again, said once.
struct Unbelievable {
  const char* name;
  std::string text;
  mode_t mode;
  const char* reason;
};

TEST(DecisionsFile, AFileThatCannotBeBelievedGrantsNothingAndIsKeptAside) {
  // Valid text that would grant permissions if it were accepted. In the cases with an unusual
  // mode, the mode is thus the sole reason for refusing it.
  const std::string granting = decisions_file_text(some_decisions());
  const Unbelievable kCases[] = {
      {"damaged", granting.substr(0, granting.size() - 5), 0600, "not JSON"},
      {"open to others", granting, 0666, "others may read or change it"},
      {"readable by the group", granting, 0640, "others may read or change it"},
      {"one this user cannot write", granting, 0400, "it cannot be written"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Scratch dir;
    write(dir.path() / "permissions.json", c.text, c.mode);
    Reports reports;
    DecisionsFile file(dir.path(), reports.sink());
    EXPECT_TRUE(file.load().entries().empty());
    // An ASSERT, because the next line reads the first element.
    ASSERT_EQ(reports.lines.size(), 1u);
    EXPECT_NE(reports.lines[0].find(c.reason), std::string::npos) << reports.lines[0];
    // The file is moved to the new name with its bytes unchanged, which also frees the usual name
    // for the save that follows.
    EXPECT_EQ(read(dir.path() / "permissions.json.unreadable"), c.text);

    // A decision made afterwards is saved, beside the file kept aside, which stays whole.
    PermissionDecisions one;
    one.set(kApp, Kind::location, Decision::allow);
    file.keep(one);
    // A new object reads the decision back from disk, with no callback for reports.
    EXPECT_EQ(DecisionsFile(dir.path(), nullptr).load(), one);
    EXPECT_EQ(read(dir.path() / "permissions.json.unreadable"), c.text);
    // Still the one line from loading: the later save had nothing to report.
    EXPECT_EQ(reports.lines.size(), 1u);
  }
}

TEST(DecisionsFile, AnEarlierFileKeptAsideIsNotReplaced) {
  Scratch dir;
  write(dir.path() / "permissions.json.unreadable", "first");
  write(dir.path() / "permissions.json", "second");
  DecisionsFile file(dir.path(), nullptr);
  EXPECT_TRUE(file.load().entries().empty());
  EXPECT_EQ(read(dir.path() / "permissions.json.unreadable"), "first");
  // When the plain name is taken, a number is added, starting at 1, so each file set aside keeps
  // its contents.
  EXPECT_EQ(read(dir.path() / "permissions.json.unreadable-1"), "second");
  EXPECT_FALSE(fs::exists(dir.path() / "permissions.json"));
}

TEST(DecisionsFile, AnotherUsersFileGrantsNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user takes root";
  Scratch dir;
  const fs::path path = dir.path() / "permissions.json";
  const std::string granting = decisions_file_text(some_decisions());
  // Written with the default mode 0600, so that the owner is the one thing wrong with it.
  write(path, granting);
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  Reports reports;
  DecisionsFile file(dir.path(), reports.sink());
  EXPECT_TRUE(file.load().entries().empty());
  ASSERT_EQ(reports.lines.size(), 1u);
  EXPECT_NE(reports.lines[0].find("another user"), std::string::npos) << reports.lines[0];
  struct stat info {};
  ASSERT_EQ(::stat((dir.path() / "permissions.json.unreadable").c_str(), &info), 0);
  // The owner survives because the file is renamed; a copy made by root would belong to root.
  EXPECT_EQ(info.st_uid, 65534u) << "the other user's file is kept, untouched";
  EXPECT_EQ(read(dir.path() / "permissions.json.unreadable"), granting);
}

TEST(DecisionsFile, NotAFileGrantsNothing) {
  Scratch dir;
  const fs::path path = dir.path() / "permissions.json";
  const fs::path elsewhere = dir.path() / "elsewhere.json";
  // The link's target is valid and would grant permissions, so an empty result shows that the link
  // was not followed.
  write(elsewhere, decisions_file_text(some_decisions()));
  for (const char* kind : {"a link to a granting file", "a directory", "a FIFO"}) {
    SCOPED_TRACE(kind);
    std::string name(kind);
    if (name.starts_with("a link"))
      fs::create_symlink(elsewhere, path);
    else if (name == "a directory")
      fs::create_directory(path);
    else
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    Reports reports;
    DecisionsFile file(dir.path(), reports.sink());
    // Must return for the FIFO too, although no writer ever opens it.
    EXPECT_TRUE(file.load().entries().empty());
    EXPECT_EQ(reports.lines.size(), 1u);
    // Clears both names, since the next round creates its own kind at the usual path and that
    // fails if something is still there. Removing a link this way leaves its target alone, which
    // the check after the loop confirms.
    fs::remove_all(dir.path() / "permissions.json.unreadable");
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  EXPECT_EQ(read(elsewhere), decisions_file_text(some_decisions())) << "the target is untouched";
}

TEST(DecisionsFile, AFileThatCannotBeKeptAsideIsNeverWrittenOver) {
  Scratch dir;
  const std::string damaged = "{\"decisions\": [";
  write(dir.path() / "permissions.json", damaged);
  write(dir.path() / "permissions.json.unreadable", "taken");
  // Together with the name without a number this takes 100 names, up to -99, and leaves none to
  // move the damaged file to.
  for (int n = 1; n < 100; ++n)
    write(dir.path() / ("permissions.json.unreadable-" + std::to_string(n)), "taken");
  Reports reports;
  DecisionsFile file(dir.path(), reports.sink());
  EXPECT_TRUE(file.load().entries().empty());
  PermissionDecisions one;
  one.set(kApp, Kind::notifications, Decision::allow);
  file.keep(one);
  // With the damaged file still at the usual name, saving would destroy it, so keep() has to leave
  // it alone and the decision is not stored.
  EXPECT_EQ(read(dir.path() / "permissions.json"), damaged);
  // One line covers both the failed move and the save that was held back.
  ASSERT_EQ(reports.lines.size(), 1u);
  EXPECT_NE(reports.lines[0].find("nothing will be remembered"), std::string::npos);
}

TEST(DecisionsFile, ASaveThatFailsKeepsThePreviousFileAndIsReportedOnce) {
  Scratch dir;
  // A directory below the scratch one, so that it can be moved away and is still removed at the
  // end.
  const fs::path data = dir.path() / "data";
  fs::create_directory(data);
  Reports reports;
  DecisionsFile file(data, reports.sink());
  file.keep(some_decisions());
  const std::string saved = read(data / "permissions.json");
  // A directory gone from under the program (an unmounted disk) cannot take a new file.
  fs::rename(data, dir.path() / "moved");
  PermissionDecisions fewer;
  file.keep(fewer);
  // The second failure in a row must not add another report.
  file.keep(fewer);
  ASSERT_EQ(reports.lines.size(), 1u);
  EXPECT_NE(reports.lines[0].find("could not be saved"), std::string::npos) << reports.lines[0];
  // The file moved along with its directory and still holds the first save.
  EXPECT_EQ(read(dir.path() / "moved" / "permissions.json"), saved);
}

TEST(DecisionsFile, SigningOutRemovesTheFileButNotOneKeptAside) {
  Scratch dir;
  write(dir.path() / "permissions.json.unreadable", "kept");
  DecisionsFile file(dir.path(), nullptr);
  // Saves without loading first; the file already kept aside does not get in the way.
  file.keep(some_decisions());
  ASSERT_TRUE(file.remove());
  EXPECT_FALSE(fs::exists(dir.path() / "permissions.json"));
  // Signing out forgets the decisions in use, but a file set aside earlier stays.
  EXPECT_TRUE(fs::exists(dir.path() / "permissions.json.unreadable"));
  EXPECT_TRUE(file.remove()) << "nothing to remove is no failure";
}

}  // namespace
}  // namespace shell
