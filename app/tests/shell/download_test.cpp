// One download on the real file system, in a folder of the test's own: where the file is
// written while it runs, what it is called when it lands, and that nothing of the user's is
// ever replaced and nothing of a failed download is left.
#include "shell/download.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace shell {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so the root folder and the recorded statuses are
// never shared between tests. The download folder is only named here and not created: tests that
// need it beforehand make it themselves, and the others rely on choose_destination to make it.
class DownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/quorvel-download-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    folder_ = root_ / "Downloads";
  }
  void TearDown() override {
    std::error_code ignored;
    // One test takes away write permission, and files in such a folder could not be deleted by an
    // ordinary user. Restoring it here also covers a test that stopped at a failed assertion. The
    // error is ignored because the folder may not exist.
    fs::permissions(folder_, fs::perms::owner_all, ignored);
    fs::remove_all(root_, ignored);
  }

  // Opening an existing file this way empties it but keeps its mode, so writing to the path from
  // choose_destination does not change the permissions set there.
  static void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Hidden files are listed too, so a temporary file left behind shows up in the set. The folder
  // must exist, because the iterator throws otherwise.
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_))
      found.insert(entry.path().filename().string());
    return found;
  }

  // A download as the engine runs it: asks for a place, writes there, then ends.
  std::expected<fs::path, DownloadFailure> run(const std::string& suggested,
                                               const std::string& body) {
    Download download([this](const DownloadStatus& status) { seen_.push_back(status); });
    auto temp = download.choose_destination(folder_, suggested);
    if (!temp) return std::unexpected(temp.error());
    write(*temp, body);
    download.finished();
    // The outcome of finished() is read from the status, since landing the file can still fail
    // after the body was written. A failure without a reason is passed on as other.
    if (download.status().state != DownloadState::finished)
      return std::unexpected(download.status().failure.value_or(DownloadFailure::other));
    return download.status().landed;
  }

  fs::path root_;
  fs::path folder_;
  std::vector<DownloadStatus> seen_;
};

TEST_F(DownloadTest, LandsUnderItsNameInAFolderMadeForIt) {
  auto landed = run("report.pdf", "%PDF-1.7");
  ASSERT_TRUE(landed);
  EXPECT_EQ(*landed, folder_ / "report.pdf");
  EXPECT_EQ(read(*landed), "%PDF-1.7");
  EXPECT_EQ(names(), std::set<std::string>{"report.pdf"});
  // The mask keeps all nine permission bits, so the folder must be exactly 0700; access for the
  // group or others would fail the test.
  EXPECT_EQ(fs::status(folder_).permissions() & fs::perms::all, fs::perms::owner_all);
  ASSERT_FALSE(seen_.empty());
  EXPECT_EQ(seen_.back().state, DownloadState::finished);
  EXPECT_EQ(seen_.back().detail(), "Finished");
}

TEST_F(DownloadTest, AnExistingFileStaysByteForByteAndTheNewOneIsNumbered) {
  fs::create_directories(folder_);
  write(folder_ / "report.pdf", "the user's own");
  write(folder_ / "report (1).pdf", "an older copy");
  auto first = run("report.pdf", "new 1");
  // The path part is dropped first, so this asks for "report.pdf" as well. With the plain name and
  // numbers 1 and 2 taken by now, it gets 3.
  auto second = run("../report.pdf", "new 2");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, folder_ / "report (2).pdf");
  EXPECT_EQ(*second, folder_ / "report (3).pdf");
  EXPECT_EQ(read(folder_ / "report.pdf"), "the user's own");
  EXPECT_EQ(read(folder_ / "report (1).pdf"), "an older copy");
  EXPECT_EQ(read(*first), "new 1");
  EXPECT_EQ(read(*second), "new 2");
  // Two old files and two new ones make four, so no temporary file stayed behind.
  EXPECT_EQ(names().size(), 4u);
}

TEST_F(DownloadTest, ADirectoryOrALinkUnderTheNameIsNeverFollowedOrReplaced) {
  fs::create_directories(folder_ / "data.csv");
  // The link's target does not exist. A check that follows links would call the name free, and
  // writing through it would create a file outside the download folder.
  fs::create_symlink(root_ / "elsewhere.txt", folder_ / "notes.txt");
  auto data = run("data.csv", "a,b");
  auto notes = run("notes.txt", "text");
  ASSERT_TRUE(data && notes);
  EXPECT_EQ(*data, folder_ / "data (1).csv");
  EXPECT_EQ(*notes, folder_ / "notes (1).txt");
  EXPECT_FALSE(fs::exists(root_ / "elsewhere.txt"));
}

TEST_F(DownloadTest, RacingDownloadsOfOneNameEachGetTheirOwnFile) {
  constexpr int kCount = 8;
  std::vector<std::thread> threads;
  // The vector has its full size before the threads start and each thread writes only its own
  // element, so no lock is needed.
  std::vector<std::expected<fs::path, DownloadFailure>> landed(kCount);
  // With the folder already there, the threads compete only for the file name.
  fs::create_directories(folder_);
  for (int i = 0; i < kCount; ++i)
    threads.emplace_back([&, i] {
      // The callback does nothing because recording into seen_ from several threads would be a
      // data race.
      Download download([](const DownloadStatus&) {});
      auto temp = download.choose_destination(folder_, "same.txt");
      ASSERT_TRUE(temp);
      write(*temp, std::to_string(i));
      download.finished();
      landed[i] = download.status().landed;
    });
  for (auto& thread : threads) thread.join();
  std::set<std::string> contents;
  for (int i = 0; i < kCount; ++i) {
    ASSERT_TRUE(landed[i]);
    contents.insert(read(*landed[i]));
  }
  // Each thread wrote its own number, so eight different contents prove that no download replaced
  // another. Eight names in the folder then show that no temporary file remains.
  EXPECT_EQ(contents.size(), std::size_t{kCount});
  EXPECT_EQ(names().size(), std::size_t{kCount});
}

TEST_F(DownloadTest, WhileItRunsOnlyAHiddenFileOfItsOwnExists) {
  Download download([](const DownloadStatus&) {});
  auto temp = download.choose_destination(folder_, "big.zip");
  ASSERT_TRUE(temp);
  EXPECT_EQ(temp->parent_path(), folder_);
  EXPECT_TRUE(temp->filename().string().starts_with(".big.zip.")) << *temp;
  struct stat status {};
  ASSERT_EQ(::stat(temp->c_str(), &status), 0);
  // The mask also covers the setuid, setgid and sticky bits. While the download runs, only its
  // owner can read or write the file.
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  download.progress(5'000'000, 50'000'000);
  EXPECT_EQ(download.status().detail(), "5.0 MB of 50 MB");
  // 5,000,000 of 50,000,000 bytes is 0.1. The fallback of -1 makes a missing fraction fail the
  // comparison.
  EXPECT_DOUBLE_EQ(download.status().fraction().value_or(-1), 0.1);
  // The name "big.zip" is not in the folder yet, so nobody can mistake an unfinished file for the
  // complete one.
  EXPECT_EQ(names(), std::set<std::string>{temp->filename().string()});
}

TEST_F(DownloadTest, FailedOrCancelledLeavesNothing) {
  // The plus sign turns each lambda into an ordinary function pointer. Without it the two would
  // have different types and could not share one list.
  for (auto end : {+[](Download& d) { d.cancelled(); },
                   +[](Download& d) { d.failed(DownloadFailure::connection_lost); }}) {
    Download download([](const DownloadStatus&) {});
    auto temp = download.choose_destination(folder_, "partial.bin");
    ASSERT_TRUE(temp);
    write(*temp, "half of it");
    end(download);
    EXPECT_FALSE(fs::exists(*temp));
    EXPECT_TRUE(names().empty());
    download.finished();  // the engine's late word changes nothing
    EXPECT_TRUE(names().empty());
    EXPECT_NE(download.status().state, DownloadState::finished);
  }
}

TEST_F(DownloadTest, AFolderThatCannotBeWrittenFailsAndWritesNothingElsewhere) {
  // Modes do not hold root back; sysfs refuses new files to everyone.
  bool root = ::geteuid() == 0;
  fs::path unwritable = root ? fs::path("/sys/kernel") : folder_;
  if (!root) {
    fs::create_directories(folder_);
    // Read and execute still allow the folder to be listed and entered, but no file can be created
    // in it.
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
  }
  Download download([this](const DownloadStatus& status) { seen_.push_back(status); });
  auto temp = download.choose_destination(unwritable, "report.pdf");
  ASSERT_FALSE(temp);
  EXPECT_EQ(temp.error(), DownloadFailure::not_writable);
  EXPECT_EQ(download.status().state, DownloadState::failed);
  ASSERT_FALSE(seen_.empty());
  EXPECT_EQ(seen_.back().detail(), "Download folder not writable");
  EXPECT_FALSE(fs::exists(unwritable / "report.pdf"));
  // The parent is listed to catch a fallback location made beside the folder. As root the download
  // aims at another path, so "Downloads" was never created and the parent stays empty.
  std::set<std::string> at_root;
  for (const auto& entry : fs::directory_iterator(root_)) at_root.insert(entry.path().filename());
  EXPECT_EQ(at_root, root ? std::set<std::string>{} : std::set<std::string>{"Downloads"});
  if (!root) {
    fs::permissions(folder_, fs::perms::owner_all);
    EXPECT_TRUE(names().empty());
  }
}

// An ordinary file in the folder's place gives the same reason as a folder without write
// permission, and it must keep its content rather than be replaced by a directory.
TEST_F(DownloadTest, AFileWhereTheFolderShouldBeFails) {
  write(folder_, "not a folder");
  Download download([](const DownloadStatus&) {});
  auto temp = download.choose_destination(folder_, "a.txt");
  ASSERT_FALSE(temp);
  EXPECT_EQ(temp.error(), DownloadFailure::not_writable);
  EXPECT_EQ(read(folder_), "not a folder");
}

TEST_F(DownloadTest, NothingLandsExecutable) {
  Download download([](const DownloadStatus&) {});
  auto temp = download.choose_destination(folder_, "install.sh");
  ASSERT_TRUE(temp);
  write(*temp, "#!/bin/sh\n");
  ::chmod(temp->c_str(), 04755);  // as an engine that kept a mode might leave it
  download.finished();
  struct stat status {};
  ASSERT_EQ(::stat(download.status().landed.c_str(), &status), 0);
  // The landed mode is exactly 0644, whatever the file had before: the setuid and execute bits are
  // gone, and others may read the file, which the 0600 of the running download did not allow.
  EXPECT_EQ(status.st_mode & 07777, 0644u);
}

// The user (or something of theirs) moves the download folder away while a download runs
// and puts a link to another folder where it was. What the download leaves goes from the
// folder it was made in; the other folder, which holds a file of the very same name, is
// not touched.
TEST_F(DownloadTest, AFolderReplacedByALinkWhileItRunsKeepsItsFilesWhereTheyWereMade) {
  struct Case {
    const char* what;
    void (*end)(Download&);
    bool lands;
  };
  const Case cases[] = {
      {"cancelled", [](Download& d) { d.cancelled(); }, false},
      {"failed", [](Download& d) { d.failed(DownloadFailure::connection_lost); }, false},
      {"finished", [](Download& d) { d.finished(); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // All three cases run in one fixture, so each starts from an empty root. remove_all deletes
    // the link left by the previous case without following it.
    fs::remove_all(root_);
    fs::create_directories(root_);
    Download download([](const DownloadStatus&) {});
    auto temp = download.choose_destination(folder_, "report.pdf");
    ASSERT_TRUE(temp);
    const std::string leaf = temp->filename().string();
    write(*temp, "the program's file");
    // The engine's side file has the temporary name plus this suffix, so it has to be cleaned up
    // along with the temporary file.
    write(folder_ / (leaf + ".wkdownload"), "what the engine writes first");

    const fs::path moved = root_ / "moved-away";
    const fs::path elsewhere = root_ / "elsewhere";
    // From here on the path that choose_destination returned leads through the link into the other
    // folder. Deleting or renaming by that path would hit the files planted there under the same
    // names, so the download has to act on the directory it started in, wherever that has moved.
    fs::rename(folder_, moved);
    fs::create_directories(elsewhere);
    fs::create_directory_symlink(elsewhere, folder_);
    write(elsewhere / leaf, "someone else's file");
    write(elsewhere / (leaf + ".wkdownload"), "someone else's too");

    c.end(download);

    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(moved))
      left.insert(entry.path().filename().string());
    // A finished download still gets its final name, but in the moved folder. In the other two
    // cases that folder ends up empty, without the side file.
    EXPECT_EQ(left, c.lands ? std::set<std::string>{"report.pdf"} : std::set<std::string>{});
    if (c.lands) {
      EXPECT_EQ(read(moved / "report.pdf"), "the program's file");
    }
    EXPECT_EQ(read(elsewhere / leaf), "someone else's file");
    EXPECT_EQ(read(elsewhere / (leaf + ".wkdownload")), "someone else's too");
    EXPECT_FALSE(fs::exists(elsewhere / "report.pdf"));
  }
}

TEST_F(DownloadTest, TheEnginesOwnFileBesideItGoesWhenItFails) {
  Download download([](const DownloadStatus&) {});
  auto temp = download.choose_destination(folder_, "video.mp4");
  ASSERT_TRUE(temp);
  // The temporary file itself stays empty here, since choose_destination already created it. Both
  // files must be gone after the failure.
  write(fs::path(temp->string() + ".wkdownload"), "half a video");
  download.failed(DownloadFailure::connection_lost);
  EXPECT_TRUE(names().empty());
}

TEST(DownloadSizes, ReadLikeAFileManager) {
  EXPECT_EQ(size_text(0), "0 bytes");
  EXPECT_EQ(size_text(1), "1 byte");
  EXPECT_EQ(size_text(999), "999 bytes");
  // Units step by 1000 and not 1024. Below ten units one decimal is shown, and from ten upwards
  // none, so 12.6 MB reads "13 MB".
  EXPECT_EQ(size_text(1000), "1.0 kB");
  EXPECT_EQ(size_text(12'600'000), "13 MB");
  // In kilobytes this would round to 1000, so the unit has to be chosen with rounding in mind.
  EXPECT_EQ(size_text(999'999), "1.0 MB");
  // This value does not fit in 32 bits as a signed number, so sizes need a wider type.
  EXPECT_EQ(size_text(3'200'000'000), "3.2 GB");
}

}  // namespace
}  // namespace shell
