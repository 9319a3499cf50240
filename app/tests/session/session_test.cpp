/*
 * Turns a token and an address into a small JSON file and reads it back, first through the plain
 * functions and then through the get_session, save_session and clear_session commands of a
 * FakeApp. The command tests look at both ends: the reply the page would get, and the bytes, mode
 * bits and directory entries left on the real file system. Within one test the commands share
 * state through the file that file() names, so the order of calls matters there. The final test
 * needs no app and works on the environment variables the data directory is derived from.
 */
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <set>

#include <gtest/gtest.h>
#include <fstream>
#include <future>
#include <mutex>
#include <numeric>
#include <vector>

#include "session/session.hpp"
#include "shell/paths.hpp"
#include "shell/runtime.hpp"
#include "support/fake_app.hpp"

namespace quorvel {
namespace {

using shell::Json;
using testing::FakeApp;
using testing::TempDir;

std::string read_file(const std::filesystem::path& path) {
  // A file that cannot be opened reads as an empty string instead of failing, so comparing with ""
  // does not prove that the file exists.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::filesystem::path& path, std::string_view text) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // bytes are on file before the next command runs. The parent directory must already exist;
  // otherwise nothing is written and nothing is reported.
  std::ofstream(path, std::ios::binary) << text;
}

TEST(SessionFileText, HasTheExactLayoutAndEscapes) {
  EXPECT_EQ(session_file_text({"abc", "a@b.c"}),
            "{\n  \"token\": \"abc\",\n  \"email\": \"a@b.c\"\n}");
  EXPECT_EQ(session_file_text({"q\"b\\s/\b\t\n\f\r\x01\x1f\x7f", "\xC3\xA9l\xC3\xA8ve@x"}),
            "{\n  \"token\": \"q\\\"b\\\\s/\\b\\t\\n\\f\\r\\u0001\\u001f\x7f\",\n"
            "  \"email\": \"\xC3\xA9l\xC3\xA8ve@x\"\n}");
}

TEST(SessionNormalisation, TrimsUnicodeBlanksAndLowerCasesTheAddress) {
  // Blanks go from the two ends only: "  tok en \n" keeps its inner space. The capital sigma (CE
  // A3) stands before another letter, so it becomes the ordinary small sigma (CF 83) and not the
  // word-final form. An address without an @ is not refused here.
  struct Case {
    std::string token, email, want_token, want_email;
  } cases[] = {
      {"  tok en \n", " A@B.C\t", "tok en", "a@b.c"},
      // NBSP, ideographic space, line separator around; Cyrillic, Greek and German capitals.
      {"\xC2\xA0t\xE3\x80\x80", "\xE2\x80\xA8\xD0\x90\xCE\xA3\xC3\x9C@X.DE\xC2\xA0", "t",
       "\xD0\xB0\xCF\x83\xC3\xBC@x.de"},
      {"", "no-at-sign", "", "no-at-sign"},
      {"\xE2\x80\x8Bzw", "x", "\xE2\x80\x8Bzw", "x"},  // zero-width space is not White_Space
  };
  for (const auto& c : cases) {
    auto session = normalise_session(c.token, c.email);
    EXPECT_EQ(session.token, c.want_token);
    EXPECT_EQ(session.email, c.want_email);
  }
}

TEST(SessionFileParsing, AcceptsAnyObjectWithTheTwoStrings) {
  struct Case {
    std::string text;
    SessionFile want;
  } cases[] = {
      {R"({"email":"E@X","token":"T","extra":[1,{"a":null}],"n":-1.5e3})", {"T", "E@X"}},
      {" \n{ \"token\" : \"a\\u00e9\\ud83d\\ude00\" , \"email\" : \"\" }\n\t",
       {"a\xC3\xA9\xF0\x9F\x98\x80", ""}},
  };
  for (const auto& c : cases) {
    auto session = parse_session_file(c.text);
    // Stops before the dereference below, which needs a value to be there.
    ASSERT_TRUE(session.has_value()) << session.error();
    EXPECT_EQ(*session, c.want);
  }
}

TEST(SessionFileParsing, DamagedFilesGiveTheReadersMessageAndPosition) {
  struct Case {
    std::string text, error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   \n ", "EOF while parsing a value at line 2 column 1"},
      {R"({"token":"t"})", "missing field `email` at line 1 column 13"},
      {"{\n  \"email\": \"e\"\n}", "missing field `token` at line 3 column 1"},
      {R"({"token":"t","token":"u","email":"e"})", "duplicate field `token` at line 1 column 20"},
      {R"({"token":5,"email":"e"})",
       "invalid type: integer `5`, expected a string at line 1 column 10"},
      {R"({"token":"t","email":null})",
       "invalid type: null, expected a string at line 1 column 25"},
      {R"({"token":"t","email":"e"} x)", "trailing characters at line 1 column 27"},
      {R"({"token":"t","email":"e"}{})", "trailing characters at line 1 column 26"},
      {R"(["t","e"])", "invalid type: sequence, expected struct SessionFile at line 1 column 9"},
      {R"({"token":"t",})", "trailing comma at line 1 column 14"},
      {R"({"token" "t"})", "expected `:` at line 1 column 10"},
      {"{\"token\":\"t\n\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {R"({"token":"t")", "EOF while parsing an object at line 1 column 12"},
      {R"({token:1})", "key must be a string at line 1 column 2"},
  };
  for (const auto& c : cases) {
    auto session = parse_session_file(c.text);
    ASSERT_FALSE(session.has_value()) << c.text;
    EXPECT_EQ(session.error(), c.error) << c.text;
  }
}

// Gives each test its own app. The data directory does not exist at first, so a test that puts
// something at file() itself has to create the directory before.
class SessionCommandsTest : public ::testing::Test {
 protected:
  FakeApp app;
  std::filesystem::path file() const { return app.data_dir() / "session.json"; }
};

TEST_F(SessionCommandsTest, WithoutAFileGetAndClearAnswerNullAndCreateTheDirectory) {
  ASSERT_FALSE(std::filesystem::exists(app.data_dir()));
  // A successful reply carries JSON text, so "null" means no session, which is a different thing
  // from an error.
  EXPECT_EQ(app.invoke("get_session", Json::object()), shell::Reply("null"));
  EXPECT_TRUE(std::filesystem::is_directory(app.data_dir()));
  // Removing a directory this way works only while it is empty, so this line also shows that
  // get_session left nothing inside. It makes clear_session start from a missing directory as
  // well.
  std::filesystem::remove(app.data_dir());
  EXPECT_EQ(app.invoke("clear_session", Json::object()), shell::Reply("null"));
  EXPECT_TRUE(std::filesystem::is_directory(app.data_dir()));
}

// What the start reads to know whether it goes on to the web app: only a readable session
// with a token counts, and reading it creates nothing.
TEST_F(SessionCommandsTest, ASavedSessionCountsOnlyWithATokenAndLookingCreatesNothing) {
  EXPECT_FALSE(saved_token(app.data_dir()));
  EXPECT_FALSE(std::filesystem::exists(app.data_dir()));
  // The directory may arrive as an error instead of a path; that counts as no saved token.
  EXPECT_FALSE(saved_token(std::unexpected("no home")));
  // Has to come before the table below, because this save creates the directory that write_file
  // needs.
  ASSERT_EQ(app.invoke("save_session", Json{{"email", "ada@example.org"}, {"token", "tok"}}),
            shell::Reply("null"));
  EXPECT_EQ(saved_token(app.data_dir()), "tok");
  // An empty address does not matter, but an empty token does, even in a well-formed file. Text
  // that cannot be parsed gives no token here, whereas get_session answers with an error for it.
  const struct {
    const char* text;
    bool saved;
  } files[] = {
      {R"({"token":"t","email":""})", true},
      {R"({"token":"","email":"ada@example.org"})", false},
      {R"({"token":"t")", false},
      {R"({"email":"ada@example.org"})", false},
      {"", false},
  };
  for (const auto& f : files) {
    write_file(file(), f.text);
    EXPECT_EQ(saved_token(app.data_dir()).has_value(), f.saved) << f.text;
  }
}

TEST_F(SessionCommandsTest, SaveWritesAPrivateNormalisedFileThatGetReturns) {
  auto saved =
      app.invoke("save_session", Json{{"email", "  Ada@Example.ORG "}, {"token", "\n tok \n"}});
  ASSERT_EQ(saved, shell::Reply("null"));
  EXPECT_EQ(read_file(file()), "{\n  \"token\": \"tok\",\n  \"email\": \"ada@example.org\"\n}");
  struct stat info {};
  ASSERT_EQ(::stat(file().c_str(), &info), 0);
  // st_mode also holds the file type; the mask leaves the permission bits, which must be read and
  // write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600);
  // The reply is compact JSON on one line, while the file checked above is indented; both put the
  // token first.
  EXPECT_EQ(app.invoke("get_session", Json::object()),
            shell::Reply(R"({"token":"tok","email":"ada@example.org"})"));
  // Nothing but the session file is left beside it.
  auto entries = std::distance(std::filesystem::directory_iterator(app.data_dir()), {});
  EXPECT_EQ(entries, 1);
}

TEST_F(SessionCommandsTest, SavingAgainReplacesTheSessionAndTightensAnOpenFile) {
  std::filesystem::create_directories(app.data_dir());
  // Not valid JSON on purpose: saving must not depend on being able to read what was there before.
  write_file(file(), "old");
  ::chmod(file().c_str(), 0644);
  ASSERT_EQ(app.invoke("save_session", Json{{"token", "one"}, {"email", "a@x"}}),
            shell::Reply("null"));
  ASSERT_EQ(app.invoke("save_session", Json{{"token", "two"}, {"email", "b@x"}}),
            shell::Reply("null"));
  EXPECT_EQ(read_file(file()), "{\n  \"token\": \"two\",\n  \"email\": \"b@x\"\n}");
  struct stat info {};
  ::stat(file().c_str(), &info);
  // The file was opened up to 0644 above, so 0600 here shows that a save does not carry over the
  // mode of the file it replaces.
  EXPECT_EQ(info.st_mode & 0777, 0600);
}

TEST_F(SessionCommandsTest, GetReturnsHandEditedValuesUnchangedTokenFirst) {
  std::filesystem::create_directories(app.data_dir());
  write_file(file(), R"({"email": " MiXed@X ", "note": {"a": 1}, "token": " T "})");
  // Trimming and lower-casing happen on saving, not on reading, so the blanks and capitals come
  // back as they stand. The extra member is dropped and the token comes first, although the file
  // has the address first.
  EXPECT_EQ(app.invoke("get_session", Json::object()),
            shell::Reply(R"({"token":" T ","email":" MiXed@X "})"));
}

TEST_F(SessionCommandsTest, DamagedFilesAreReportedAndLeftAsTheyAre) {
  std::filesystem::create_directories(app.data_dir());
  // The byte FF cannot occur in UTF-8, and its message has no line or column, unlike those about
  // the JSON itself.
  struct Case {
    std::string bytes, error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{\"token\":\"\xFF\",\"email\":\"e\"}", "stream did not contain valid UTF-8"},
      {"{\"token\":\"t\"}", "missing field `email` at line 1 column 13"},
  };
  for (const auto& c : cases) {
    write_file(file(), c.bytes);
    auto reply = app.invoke("get_session", Json::object());
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), c.error);
    // Reading must neither repair nor remove a damaged file, so the bytes are compared again after
    // the error.
    EXPECT_EQ(read_file(file()), c.bytes);
  }
}

TEST_F(SessionCommandsTest, ADirectoryInPlaceOfTheFileIsASystemError) {
  // Creates session.json itself as a directory, together with its parent.
  std::filesystem::create_directories(file());
  auto got = app.invoke("get_session", Json::object());
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error(), "Is a directory (os error 21)");
  auto saved = app.invoke("save_session", Json{{"token", "t"}, {"email", "e"}});
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), "Is a directory (os error 21)");
  // The failed save left no temporary file behind.
  auto entries = std::distance(std::filesystem::directory_iterator(app.data_dir()), {});
  // The one entry counted is the directory standing at session.json.
  EXPECT_EQ(entries, 1);
}

TEST_F(SessionCommandsTest, AFailedSaveKeepsThePreviousSession) {
  ASSERT_EQ(app.invoke("save_session", Json{{"token", "keep"}, {"email", "a@x"}}),
            shell::Reply("null"));
  const std::string before = read_file(file());
  // A disk that fills up half-way through the write, even for root.
  ::signal(SIGXFSZ, SIG_IGN);
  // Writing past the size limit raises SIGXFSZ, which would end the process by default. With the
  // signal ignored the write fails with EFBIG, error 27 on Linux, and the command can report it.
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit tiny = old_limit;
  // Lowers the soft limit alone; with the hard limit unchanged, the old value can be put back
  // without special rights. Eight bytes are fewer than the fixed parts of the file need, so the
  // save cannot finish.
  tiny.rlim_cur = 8;
  ::setrlimit(RLIMIT_FSIZE, &tiny);
  auto saved = app.invoke("save_session", Json{{"token", "a-much-longer-token"}, {"email", "b@x"}});
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  // The checks come after the limit is restored, because a failing ASSERT returns at once and
  // would leave the whole process with the tiny limit.
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), "File too large (os error 27)");
  EXPECT_EQ(read_file(file()), before);
  auto entries = std::distance(std::filesystem::directory_iterator(app.data_dir()), {});
  EXPECT_EQ(entries, 1);
}

TEST_F(SessionCommandsTest, ClearRemovesTheFileButNeverTheDirectory) {
  ASSERT_EQ(app.invoke("save_session", Json{{"token", "t"}, {"email", "e"}}), shell::Reply("null"));
  EXPECT_EQ(app.invoke("clear_session", Json::object()), shell::Reply("null"));
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_TRUE(std::filesystem::is_directory(app.data_dir()));
  // After clearing, the answer is the same as before the first save: null, not an error about a
  // missing file.
  EXPECT_EQ(app.invoke("get_session", Json::object()), shell::Reply("null"));
}

// Signing out tells the shell, which forgets what sites were allowed; nothing else does.
TEST_F(SessionCommandsTest, OnlySigningOutTellsTheShell) {
  int told = 0;
  app.handle().listen(std::string(shell::kSignedOutEvent), [&](const std::string&) { ++told; });
  ASSERT_EQ(app.invoke("save_session", Json{{"token", "t"}, {"email", "e"}}), shell::Reply("null"));
  app.invoke("get_session", Json::object());
  // Both a save and a read have gone by, and neither may raise the event.
  EXPECT_EQ(told, 0);
  EXPECT_EQ(app.invoke("clear_session", Json::object()), shell::Reply("null"));
  // Read straight after the reply, so the listener must have run by the time clear_session has
  // answered.
  EXPECT_EQ(told, 1);
}

TEST_F(SessionCommandsTest, OnlyARegularFileOfBoundedSizeIsRead) {
  std::filesystem::create_directories(app.data_dir());
  // A FIFO would block a plain open until a writer came; the answer comes at once instead.
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  auto fifo = app.invoke("get_session", Json::object());
  ASSERT_FALSE(fifo.has_value());
  EXPECT_EQ(fifo.error(), "the session file is not a regular file");
  // The FIFO has to go first: write_file would open it for writing and wait for a reader.
  std::filesystem::remove(file());

  const std::string session = R"({"token":"t","email":"e"})";
  // The session text is 25 bytes, so 65511 blanks bring the file to exactly 65536. Blanks after
  // the object are valid JSON, which leaves the size as the one thing under test.
  write_file(file(), session + std::string(64 * 1024 - session.size(), ' '));
  EXPECT_EQ(app.invoke("get_session", Json::object()), shell::Reply(session)) << "at the cap";
  // One blank more makes 65537 bytes, and the file is refused although its JSON is still valid.
  write_file(file(), session + std::string(64 * 1024 - session.size() + 1, ' '));
  auto large = app.invoke("get_session", Json::object());
  ASSERT_FALSE(large.has_value());
  EXPECT_EQ(large.error(), "the session file is larger than 64 KiB");
}

TEST_F(SessionCommandsTest, ASaveThatResolvesCanBeReadBack) {
  // What the reader refuses must not be written and reported as saved: the next start's
  // get_session would reject, and the page's start stops there.
  ASSERT_EQ(app.invoke("save_session", Json{{"token", "keep"}, {"email", "a@x"}}),
            shell::Reply("null"));
  const std::string before = read_file(file());
  // The length of everything except the token, 35 bytes for this address. A plain letter adds one
  // byte, so a token of 65536 - 35 = 65501 letters fills the file to the cap. The saves below must
  // use the same address for this to hold.
  const std::size_t frame = session_file_text({"", "a@x"}).size();
  const std::size_t cap = 64 * 1024;
  // For the last case 65501 / 6 gives 10916, and one more makes 10917 characters. Escaped they
  // take 65502 bytes, which with the 35 of the frame is 65537, one over the cap. The limit
  // therefore applies to the escaped text and not to the length of the token.
  struct Case {
    const char* what;
    std::string token;
    bool fits;
  } cases[] = {
      {"a file of exactly the cap", std::string(cap - frame, 't'), true},
      {"one byte over", std::string(cap - frame + 1, 't'), false},
      // Each control character is written as six bytes (\u0001).
      {"short, but long once escaped", std::string((cap - frame) / 6 + 1, '\x01'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto saved = app.invoke("save_session", Json{{"token", c.token}, {"email", "a@x"}});
    // Read before the branches, so it shows what this save left behind, whether it succeeded or
    // not.
    auto read = app.invoke("get_session", Json::object());
    if (c.fits) {
      ASSERT_EQ(saved, shell::Reply("null"));
      EXPECT_EQ(read, shell::Reply(Json{{"token", c.token}, {"email", "a@x"}}.dump()));
      // Puts the first session back, since the cases that follow compare the file with the bytes
      // taken before the loop.
      ASSERT_EQ(app.invoke("save_session", Json{{"token", "keep"}, {"email", "a@x"}}),
                shell::Reply("null"));
      continue;
    }
    ASSERT_FALSE(saved.has_value()) << "a session the reader refuses was reported as saved";
    EXPECT_EQ(saved.error(), "the session file is larger than 64 KiB");
    EXPECT_EQ(read_file(file()), before) << "the previous session is kept";
    EXPECT_EQ(read, shell::Reply(R"({"token":"keep","email":"a@x"})"));
  }
  auto entries = std::distance(std::filesystem::directory_iterator(app.data_dir()), {});
  EXPECT_EQ(entries, 1);
}

TEST_F(SessionCommandsTest, AFileThatCannotBeOpenedIsReportedNotTakenAsSignedOut) {
  std::filesystem::create_directories(app.data_dir());
  // A relative target is looked up from the link's own directory, so the link points to itself and
  // opening it fails with ELOOP, error 40 on Linux.
  std::filesystem::create_symlink("session.json", file());  // a loop
  auto looped = app.invoke("get_session", Json::object());
  ASSERT_FALSE(looped.has_value());
  EXPECT_EQ(looped.error(), "Too many levels of symbolic links (os error 40)");
  std::filesystem::remove(file());

  // Permission bits do not stop root from reading, so the denied open below could not be produced.
  // The loop has been checked by this point.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file; the loop above covers the path";
  write_file(file(), R"({"token":"t","email":"e"})");
  ::chmod(file().c_str(), 0);
  auto denied = app.invoke("get_session", Json::object());
  ASSERT_FALSE(denied.has_value());
  EXPECT_EQ(denied.error(), "Permission denied (os error 13)");
}

TEST_F(SessionCommandsTest, LeftoversOfInterruptedSavesGoAtStartAndWhenTheSessionIsCleared) {
  // A leftover is .session.json. followed by exactly six characters. The names to keep miss that
  // by having seven characters, none at all, or another beginning.
  const std::vector<std::string> leftovers = {".session.json.Ab3xY9", ".session.json.000000"};
  const std::vector<std::string> kept = {".session.json.toolong", ".session.json.", "notes.txt"};
  auto plant = [&] {
    std::filesystem::create_directories(app.data_dir());
    for (const auto& name : leftovers) write_file(app.data_dir() / name, R"({"token":"old"})");
    for (const auto& name : kept) write_file(app.data_dir() / name, "x");
  };
  // Collected into a set because a directory is listed in no particular order.
  auto present = [&] {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(app.data_dir()))
      names.insert(entry.path().filename().string());
    return names;
  };
  const std::set<std::string> only_kept(kept.begin(), kept.end());

  plant();
  ASSERT_TRUE(prepare_session_store(app.handle().app_data_dir()));  // what the start does
  EXPECT_EQ(present(), only_kept);

  plant();
  // Puts a real session beside the planted leftovers, so that clearing has both to remove.
  ASSERT_EQ(app.invoke("save_session", Json{{"token", "t"}, {"email", "e"}}), shell::Reply("null"));
  EXPECT_EQ(app.invoke("clear_session", Json::object()), shell::Reply("null"));
  // session.json is missing from the expected set too, so this also shows that the session itself
  // is gone.
  EXPECT_EQ(present(), only_kept);
}

TEST_F(SessionCommandsTest, TheDataDirectoryIsPrivateToItsOwner) {
  auto mode = [](const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
  };
  // Even a read creates the missing directory, and the mode is checked for that case first.
  EXPECT_EQ(app.invoke("get_session", Json::object()), shell::Reply("null"));
  EXPECT_EQ(mode(app.data_dir()), 0700u) << "created private";
  ::chmod(app.data_dir().c_str(), 0755);  // as an older version left it
  ASSERT_TRUE(prepare_session_store(app.handle().app_data_dir()));
  EXPECT_EQ(mode(app.data_dir()), 0700u) << "tightened at start";
}

TEST_F(SessionCommandsTest, CommandsSentWithoutWaitingActAndAnswerInTheOrderSent) {
  // The page may send file commands without waiting for each answer: each one still sees
  // what those before it did, and the answers come back in the order they were asked.
  struct Step {
    std::string command;
    Json arguments;
    shell::Reply expected;
  };
  const std::string first = R"({"token":"one","email":"a@x"})";
  const std::string second = R"({"token":"two","email":"b@x"})";
  // The save with the number 5 must fail alone: the read after it still finds "two". The first
  // save sends "A@x" and the read after it expects "a@x", so each read shows the stored form and
  // not the arguments sent.
  const Step steps[] = {
      {"get_session", Json::object(), "null"},
      {"save_session", Json{{"token", "one"}, {"email", "A@x"}}, "null"},
      {"get_session", Json::object(), first},
      {"clear_session", Json::object(), "null"},
      {"get_session", Json::object(), "null"},
      {"save_session", Json{{"token", "two"}, {"email", "b@x"}}, "null"},
      {"save_session", Json{{"token", 5}, {"email", "c@x"}},
       std::unexpected("invalid args `token` for command `save_session`: invalid type: integer "
                       "`5`, expected a string")},
      {"get_session", Json::object(), second},
      {"save_session", Json{{"token", "one"}, {"email", "a@x"}}, "null"},
      {"get_session", Json::object(), first},
  };
  // Guards the list of answered steps, since the replies may arrive on another thread.
  std::mutex mutex;
  std::vector<std::size_t> answered;
  // Sized before anything is sent and never resized, so each reply can fulfil its own promise
  // without taking the lock.
  std::vector<std::promise<shell::Reply>> answers(std::size(steps));
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    // Sends the step and goes on without waiting. The index is captured by value because the loop
    // moves on; the rest is captured by reference, so this function has to wait for the replies
    // before it returns.
    app.runtime().host()->invoke_from_page(
        shell::Sender{"quorvel-page://localhost/index.html", true}, steps[i].command,
        steps[i].arguments, shell::Responder([&, i](shell::Reply reply) {
          {
            // The step is noted before its promise is fulfilled. Once the futures have been read
            // the list is therefore complete, and the comparison below can do without the lock.
            std::lock_guard lock(mutex);
            answered.push_back(i);
          }
          answers[i].set_value(std::move(reply));
        }));
  }
  for (std::size_t i = 0; i < std::size(steps); ++i)
    EXPECT_EQ(answers[i].get_future().get(), steps[i].expected) << i << " " << steps[i].command;
  std::vector<std::size_t> in_order(std::size(steps));
  std::iota(in_order.begin(), in_order.end(), 0);
  EXPECT_EQ(answered, in_order);
  EXPECT_EQ(read_file(file()), "{\n  \"token\": \"one\",\n  \"email\": \"a@x\"\n}");
}

TEST(SessionDirectory, UnknownHomeIsReportedAndAnEmptyHomeFallsBackToTheUserDatabase) {
  TempDir dir;
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", dir.path().c_str(), 1);
  auto path = shell::app_data_dir("app.quorvel.desktop");
  ASSERT_TRUE(path.has_value());
  // With XDG_DATA_HOME unset, the path is built from HOME.
  EXPECT_EQ(*path, dir.path() / ".local/share/app.quorvel.desktop");
  ::setenv("HOME", "", 1);
  auto fallback = shell::app_data_dir("app.quorvel.desktop");
  ASSERT_TRUE(fallback.has_value());
  // The home found depends on who runs the test, so only the end of the path is fixed. The next
  // check refuses the bare suffix, which is what an empty HOME put in front would give.
  EXPECT_NE(fallback->string().find("/.local/share/app.quorvel.desktop"), std::string::npos);
  EXPECT_NE(fallback->string(), "/.local/share/app.quorvel.desktop");
}

}  // namespace
}  // namespace quorvel
