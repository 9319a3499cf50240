#include "plugins/single_instance.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "desktop_fixture.hpp"
#include "plugins/accept_pause.hpp"
#include "plugins/instance_channel.hpp"
#include "plugins/instance_socket.hpp"
#include "posix/private_dir.hpp"
#include "process_probe.hpp"
#include "shell/json.hpp"
#include "support/send_quietly.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using desktop_testing::ChildProcess;
using desktop_testing::ScratchDir;
using shell::StartMessage;

// The program's own path is its argv[0], so it comes back as the first of the handed-over
// arguments.
const fs::path kProbe = QUORVEL_SINGLE_INSTANCE_PROBE;

TEST(StartMessageCodec, RoundTripsArgumentsAsRawBytes) {
  // The explicit length keeps the NUL inside a\0b, which a bare literal would cut off; together
  // with the invalid UTF-8 and the empty strings it shows that the codec gives no byte value a
  // special meaning.
  const StartMessage cases[] = {
      {{}, ""},
      {{"/usr/bin/quorvel-desktop"}, "/home/user"},
      {{"prog", "", "quorvel://open/sprints/7", "--verbose"}, "/"},
      {{"prog", std::string("a\0b", 3), "\xff\xfe not UTF-8", "\xC3\xA9t\xC3\xA9"}, "/tmp/\xff"},
      {{"prog", std::string(100000, 'x')}, std::string(4096, '/')},
  };
  for (const auto& message : cases) {
    auto decoded = shell::decode_start(shell::encode_start(message));
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, message);
  }
}

TEST(StartMessageCodec, RejectsMalformedMessages) {
  const std::string good = shell::encode_start({{"prog", "quorvel://team"}, "/home"});
  std::string huge_count = "QVS1";
  // A tag and four count bytes, with no arguments behind them: read as unsigned in either byte
  // order the number is in the billions, and it must be refused as a count, not as truncated
  // input.
  huge_count += std::string("\xff\xff\xff\x7f", 4);
  // The expected texts also fix the order of the checks. Six bytes end two bytes after the
  // four-byte tag, so that is truncation; the oversized message of x's has a wrong tag too, yet
  // must be reported as too large.
  const std::pair<std::string, std::string> cases[] = {
      {"", "not a start message"},
      {"QVS2" + good.substr(4), "not a start message"},
      {good.substr(0, 6), "truncated start message"},
      {good.substr(0, good.size() - 1), "truncated start message"},
      {good + "x", "trailing bytes after start message"},
      {huge_count, "too many arguments"},
      {std::string(shell::kMaxStartMessage + 1, 'x'), "start message too large"},
  };
  for (const auto& [bytes, text] : cases) {
    SCOPED_TRACE(text);
    auto decoded = shell::decode_start(bytes);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), text);
  }
}

TEST(RuntimeDirectory, WithoutXdgRuntimeDirItIsMadeInTheUsersOwnCacheDirectory) {
  // Not a name in /tmp, which another local user could create first to stop every start.
  ScratchDir cache;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Copied, because the pointer from getenv need not survive the changes to the environment below.
  const std::optional<std::string> saved =
      runtime ? std::optional<std::string>(runtime) : std::nullopt;
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
  auto dir = posix::private_runtime_dir("app.quorvel.desktop");
  auto again = posix::private_runtime_dir("app.quorvel.desktop");
  // Restored before the first ASSERT, which would leave the test early.
  if (saved) ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
  ASSERT_TRUE(dir) << dir.error();
  // Zeroed and one byte longer than the call may fill, so even a cut-off name stays terminated.
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  EXPECT_EQ(*dir, cache.path() / "app.quorvel.desktop" / ("runtime-" + std::string(host)));
  EXPECT_EQ(again, dir) << "every start finds the same one";
  struct stat info {};
  ASSERT_EQ(::stat(dir->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A macOS user's places: the per-user temporary folder as confstr names it (with its final
// slash), a long account name and a long host name as a network may hand out.
posix::RuntimePlaces mac_places(std::string host) {
  const std::string home = "/Users/" + std::string(60, 'u');
  // The runtime directory is left empty, so clearing user_temp_dir later leaves only the cache
  // directory to fall back on.
  return {"/var/folders/7x/k2v0lq_d3xsb1y4n8z_9m6rw0000gn/T/", "", fs::path(home) / ".cache",
          std::move(host)};
}

TEST(RuntimeDirectory, IsComposedFromTheUsersPlacesInOrder) {
  const std::string id = "app.quorvel.desktop";
  const std::string host(63, 'h');
  struct Case {
    const char* name;
    posix::RuntimePlaces places;
    std::string dir;
  };
  // The first two cases also fill the sources that must lose, which fixes the order: temporary
  // folder, runtime directory, cache directory. The long host sits in the cases whose result must
  // not contain it.
  const Case cases[] = {
      {"macOS: the user's temporary folder, whatever else is set",
       {"/var/folders/7x/k2v0lq/T/", "/run/user/501", fs::path("/Users/a/.cache"), host},
       "/var/folders/7x/k2v0lq/T/" + id},
      {"the runtime directory",
       {"", "/run/user/1000", fs::path("/home/a/.cache"), host},
       "/run/user/1000/" + id},
      {"a relative runtime directory is not one",
       {"", "run/user/1000", fs::path("/home/a/.cache"), "box"},
       "/home/a/.cache/" + id + "/runtime-box"},
      {"neither: the cache directory, per host",
       {"", "", fs::path("/home/a/.cache"), "box"},
       "/home/a/.cache/" + id + "/runtime-box"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto dir = posix::runtime_dir_in(c.places, id);
    ASSERT_TRUE(dir) << dir.error();
    EXPECT_EQ(dir->string(), c.dir);
  }
  auto none = posix::runtime_dir_in({"", "", std::nullopt, "box"}, id);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no runtime directory and no home directory");
}

TEST(RuntimeDirectory, OnMacOSTheSocketIsShortAndTheSameWhateverTheHostIsCalled) {
  constexpr std::size_t kMacCapacity = 104;  // sizeof sockaddr_un::sun_path on macOS
  const std::string id = "app.quorvel.desktop";
  auto here = posix::runtime_dir_in(mac_places(std::string(63, 'h')), id);
  auto elsewhere = posix::runtime_dir_in(mac_places("MacBook-Pro.local"), id);
  ASSERT_TRUE(here && elsewhere);
  EXPECT_EQ(*here, *elsewhere) << "one session per user, not one per network's host name";
  auto paths = shell::instance_paths(*here, kMacCapacity);
  ASSERT_TRUE(paths) << paths.error();
  EXPECT_EQ(paths->socket, *here / "instance.sock");
  EXPECT_EQ(paths->lock, *here / "instance.lock");
  // 49 bytes of temporary folder, 19 of identifier and 14 of "/instance.sock" make 82.
  EXPECT_LT(paths->socket.native().size(), kMacCapacity);

  // The same user without that folder: the cache directory, home and host in the path.
  auto places = mac_places(std::string(63, 'h'));
  // Now the path is 74 bytes to .cache, 20 for the identifier, 72 for "/runtime-" and the host,
  // and 14 for the socket: 180, over the 103 that remain of 104 beside the final NUL.
  places.user_temp_dir.clear();
  auto cache_dir = posix::runtime_dir_in(places, id);
  ASSERT_TRUE(cache_dir);
  auto too_long = shell::instance_paths(*cache_dir, kMacCapacity);
  ASSERT_FALSE(too_long);
  auto socket = (*cache_dir / "instance.sock").string();
  EXPECT_EQ(too_long.error(), "the instance socket " + socket + " would be " +
                                  std::to_string(socket.size()) +
                                  " bytes long, and a socket address holds 103; a shorter "
                                  "runtime directory (XDG_RUNTIME_DIR) is needed");
}

TEST(InstancePaths, TheSocketFitsUpToTheAddressesCapacityWithItsFinalNul) {
  const fs::path dir = "/r";  // "/r/instance.sock": 16 bytes
  struct Case {
    std::size_t capacity;
    bool fits;
  };
  const Case cases[] = {{.capacity = 17, .fits = true},
                        {.capacity = 16, .fits = false},
                        {.capacity = 15, .fits = false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.capacity);
    EXPECT_EQ(shell::instance_paths(dir, c.capacity).has_value(), c.fits);
  }
  // This system's own capacity: a path of its limit binds, one byte more is refused in words.
  ScratchDir scratch;
  auto fitting = shell::instance_paths(scratch.path());
  ASSERT_TRUE(fitting) << fitting.error();
  auto listener = shell::listen_unix(fitting->socket);
  EXPECT_TRUE(listener) << listener.error();
}

TEST(PeerCheck, NamesTheUserAtTheOtherEnd) {
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  auto uid = shell::peer_uid(pair[0]);
  ::close(pair[0]);
  ::close(pair[1]);
  ASSERT_TRUE(uid) << uid.error();
  EXPECT_EQ(*uid, ::geteuid());
  EXPECT_FALSE(shell::peer_uid(-1));
}

// Real processes of the probe program sharing one private runtime directory.
class SingleInstance : public ::testing::Test {
 protected:
  // Must match the identifier the probe program sets in its configuration.
  fs::path instance_dir() const { return runtime_.path() / "app.quorvel.desktop"; }
  fs::path socket_path() const { return instance_dir() / "instance.sock"; }

  std::unique_ptr<ChildProcess> start(const std::vector<std::string>& arguments,
                                      const fs::path& cwd = {}) {
    auto child = std::make_unique<ChildProcess>(kProbe, arguments, runtime_.path(), cwd);
    EXPECT_TRUE(child->started());
    return child;
  }

  // Waits for the line, so when this returns the instance is up and a later start will find it.
  std::unique_ptr<ChildProcess> start_primary() {
    auto primary = start({"first"});
    EXPECT_EQ(primary->read_line(), "primary") << primary->read_stderr();
    return primary;
  }

  static StartMessage handed_over(ChildProcess& primary) {
    auto line = primary.read_line();
    // The marker equals no message a test expects, so a missing hand-over fails a comparison with
    // a readable value instead of reading an empty optional.
    if (!line) return {{"<nothing handed over>"}, ""};
    auto json = shell::Json::parse(*line);
    return {json["args"].get<std::vector<std::string>>(), json["cwd"].get<std::string>()};
  }

  // Outlives the processes a test holds in local variables, so the directory is removed after
  // those objects are gone.
  ScratchDir runtime_;
};

TEST_F(SingleInstance, ASecondStartHandsItsArgumentsAndDirectoryOverAndEndsWithZero) {
  auto primary = start_primary();
  ScratchDir elsewhere;
  auto second = start({"quorvel://open/sprints/7", "", "--verbose"}, elsewhere.path());
  EXPECT_EQ(second->wait(), 0) << second->read_stderr();
  EXPECT_EQ(second->read_line(), std::nullopt) << "the second start never became an instance";
  // The empty argument must arrive as an element of its own, and the directory is the second
  // start's, not the primary's.
  EXPECT_EQ(handed_over(*primary),
            (StartMessage{{kProbe.string(), "quorvel://open/sprints/7", "", "--verbose"},
                          elsewhere.path().string()}));

  struct stat info {};
  ASSERT_EQ(::lstat(instance_dir().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  primary->close_stdin();
  EXPECT_EQ(primary->wait(), 0);
  EXPECT_FALSE(fs::exists(socket_path())) << "clean-up removes the socket";
  auto next = start_primary();
}

// An instance whose event loop has ended can open no window any more, though its clean-up
// may still hold the lock for a while (a service call giving up). A start it acknowledged
// then would end with status 0 and show nothing; it is left unanswered instead, and comes
// up as the next instance once the lock is let go.
TEST_F(SingleInstance, AStartWhileTheInstanceEndsTakesOverInsteadOfBeingLost) {
  auto primary = start_primary();
  ASSERT_TRUE(primary->write_stdin("quit\n"));
  // The probe prints this from its exit event, so its loop is over while the lock is still held.
  ASSERT_EQ(primary->read_line(), "ending") << primary->read_stderr();

  auto later = start({"quorvel://open/sprints/9"});
  EXPECT_EQ(later->read_line(std::chrono::seconds(1)), std::nullopt);
  // Silence alone could also mean the start has ended; it must still be running. The wait() in the
  // message is evaluated only on failure.
  ASSERT_FALSE(later->at_end()) << "the later start ended (status " << later->wait()
                                << ") while the instance was ending";

  // Lets the held clean-up go on, which frees the lock for the later start.
  primary->close_stdin();
  EXPECT_EQ(primary->wait(), 0) << primary->read_stderr();
  EXPECT_EQ(primary->read_line(), std::nullopt) << "the ending instance took the start";
  EXPECT_EQ(later->read_line(), "primary");
  later->close_stdin();
  EXPECT_EQ(later->wait(), 0);
}

TEST_F(SingleInstance, LeftoversOfACrashedInstanceDoNotBlockTheNextStart) {
  // A socket file nobody listens on, as a crash leaves it.
  ASSERT_EQ(::mkdir(instance_dir().c_str(), 0700), 0);
  {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_path().c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  auto first = start_primary();

  first->kill(SIGKILL);
  EXPECT_EQ(first->wait(), 128 + SIGKILL);
  ASSERT_TRUE(fs::exists(socket_path()));
  auto second = start_primary();
  // A hand-over to second shows that it can be reached at the path the dead instance's socket had
  // occupied.
  auto third = start({"after-the-crash"});
  EXPECT_EQ(third->wait(), 0);
  EXPECT_EQ(handed_over(*second).arguments, (std::vector<std::string>{kProbe, "after-the-crash"}));
}

TEST_F(SingleInstance, TwentySimultaneousStartsLeaveExactlyOneInstance) {
  constexpr int kStarts = 20;
  std::vector<std::unique_ptr<ChildProcess>> starts;
  // All are started before any output is read, so they race for the lock.
  for (int i = 0; i < kStarts; ++i) starts.push_back(start({"start-" + std::to_string(i)}));

  ChildProcess* primary = nullptr;
  std::set<std::string> expected_handovers;
  for (int i = 0; i < kStarts; ++i) {
    auto line = starts[i]->read_line();
    if (line == "primary") {
      EXPECT_EQ(primary, nullptr) << "a second instance came up";
      primary = starts[i].get();
      continue;
    }
    // A start that hands over closes its output without a line.
    EXPECT_EQ(line, std::nullopt);
    // Still running without saying "primary" would be a start stuck in the hand-over.
    if (!starts[i]->at_end()) {
      ADD_FAILURE() << "start-" << i << " neither became the instance nor ended";
      continue;
    }
    EXPECT_EQ(starts[i]->wait(), 0) << starts[i]->read_stderr();
    expected_handovers.insert("start-" + std::to_string(i));
  }
  ASSERT_NE(primary, nullptr);
  std::set<std::string> received;
  for (int i = 0; i < kStarts - 1; ++i) {
    auto message = handed_over(*primary);
    // Also keeps the one-element marker of handed_over from being indexed below.
    ASSERT_EQ(message.arguments.size(), 2u);
    // Hand-overs arrive in no fixed order, hence sets. A start delivered twice would use up one of
    // the 19 reads, leaving another missing from received.
    received.insert(message.arguments[1]);
  }
  EXPECT_EQ(received, expected_handovers);
}

struct UnsafeDirCase {
  std::string name;
  void (*prepare)(const fs::path& dir);
  std::string text;
};

TEST_F(SingleInstance, RefusesARuntimeDirectoryOthersCouldEnter) {
  // The group-writable case needs chmod, since the umask usually strips group write from mkdir's
  // mode.
  std::vector<UnsafeDirCase> cases = {
      {"group and world may enter", [](const fs::path& dir) { ::mkdir(dir.c_str(), 0755); },
       "is open to other users"},
      {"group may write",
       [](const fs::path& dir) {
         ::mkdir(dir.c_str(), 0700);
         ::chmod(dir.c_str(), 0770);
       },
       "is open to other users"},
      {"a symbolic link to a private directory",
       [](const fs::path& dir) {
         // The target is private to its owner, so the refusal has to come from the link itself.
         fs::create_directory(dir.string() + "-real");
         fs::permissions(dir.string() + "-real", fs::perms::owner_all, fs::perm_options::replace);
         fs::create_directory_symlink(dir.string() + "-real", dir);
       },
       "is not a directory"},
      {"a plain file", [](const fs::path& dir) { std::fclose(std::fopen(dir.c_str(), "w")); },
       "is not a directory"},
  };
  if (::geteuid() == 0) {
    cases.push_back({"another user's directory",
                     [](const fs::path& dir) {
                       ::mkdir(dir.c_str(), 0700);
                       passwd* nobody = ::getpwnam("nobody");
                       if (nobody) (void)!::chown(dir.c_str(), nobody->pw_uid, nobody->pw_gid);
                     },
                     "belongs to another user"});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir runtime;
    fs::path dir = runtime.path() / "app.quorvel.desktop";
    c.prepare(dir);
    ChildProcess probe(kProbe, {}, runtime.path());
    // 2 is the probe's status when build() fails, so the error reached its caller.
    EXPECT_EQ(probe.wait(), 2);
    EXPECT_EQ(probe.read_stderr(), "single-instance: " + dir.string() + " " + c.text + "\n");
    EXPECT_FALSE(fs::exists(dir / "instance.sock"));
  }
}

TEST_F(SingleInstance, ASocketPathThatCannotFitEndsTheStartWithTheReasonNotACrash) {
  // Deeper than any socket address holds; nothing is made there.
  fs::path runtime = runtime_.path() / std::string(120, 'd');
  ChildProcess probe(kProbe, {}, runtime);
  EXPECT_EQ(probe.wait(), 1) << "a status, not a signal (128 + n) and not a build failure (2)";
  auto socket = (runtime / "app.quorvel.desktop" / "instance.sock").string();
  EXPECT_EQ(probe.read_stderr(), "single-instance: the instance socket " + socket + " would be " +
                                     std::to_string(socket.size()) +
                                     " bytes long, and a socket address holds " +
                                     std::to_string(shell::kSocketPathCapacity - 1) +
                                     "; a shorter runtime directory (XDG_RUNTIME_DIR) is needed\n");
  // The length is checked before directories are made.
  EXPECT_FALSE(fs::exists(runtime));
}

// Connects as another user and offers a start; exits 0 when it got no acknowledgement,
// 1 when it was obeyed, 3 when it could not even connect.
int offer_start_as(uid_t uid, gid_t gid, const fs::path& socket_path, const std::string& bytes) {
  pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(4);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
    // The instance may drop us before we finish writing; that must not kill the child.
    (void)!quorvel::testing::send_quietly(fd, bytes.data(), bytes.size());
    ::shutdown(fd, SHUT_WR);
    char answer = 0;
    ::_exit(::read(fd, &answer, 1) == 1 ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Out of descriptors, accept() fails and the start stays queued with the listener readable:
// the listening thread stops watching it for a pause that grows with every failure in a row
// and ends at once with a success. Shown on the clock's own time points, no waiting.
TEST(AcceptPause, GrowsWithEveryFailureInARowUpToASecondAndASuccessEndsIt) {
  using std::chrono::milliseconds;
  shell::AcceptPause pause;
  auto now = shell::AcceptPause::Clock::time_point{} + std::chrono::hours(1);
  EXPECT_TRUE(pause.accepting(now)) << "no pause before any failure";
  EXPECT_FALSE(pause.resume().has_value());
  const milliseconds in_a_row[] = {milliseconds(50),  milliseconds(100), milliseconds(200),
                                   milliseconds(400), milliseconds(800), milliseconds(1000),
                                   milliseconds(1000)};
  for (std::size_t i = 0; i < std::size(in_a_row); ++i) {
    const auto length = in_a_row[i];
    pause.failed(now);
    EXPECT_EQ(pause.resume(), now + length) << "failure " << i + 1;
    EXPECT_FALSE(pause.accepting(now)) << "failure " << i + 1;
    EXPECT_FALSE(pause.accepting(now + length - milliseconds(1))) << "failure " << i + 1;
    now += length;
    EXPECT_TRUE(pause.accepting(now)) << "failure " << i + 1 << ": the pause has ended";
    EXPECT_FALSE(pause.resume().has_value()) << "failure " << i + 1;
  }
  // A success in between starts the count again.
  pause.succeeded();
  pause.failed(now);
  EXPECT_EQ(pause.resume(), now + milliseconds(50));
  pause.succeeded();
  EXPECT_TRUE(pause.accepting(now)) << "a success ends the pause under way";
  EXPECT_FALSE(pause.resume().has_value());
}

// The same with a real process and no descriptor left: a start stays queued while accept()
// fails, and the instance still ends cleanly when asked.
TEST_F(SingleInstance, WithNoDescriptorLeftTheInstanceKeepsAQueuedStartAndEndsCleanly) {
  ::setenv("QUORVEL_PROBE_FILL_DESCRIPTORS", "1", 1);
  auto primary = start_primary();
  ::unsetenv("QUORVEL_PROBE_FILL_DESCRIPTORS");
  ASSERT_EQ(primary->read_line(), "full");
  // A start that stays queued: accept() fails for want of a descriptor, again and again.
  auto queued = shell::connect_unix(socket_path(), std::chrono::seconds(3));
  ASSERT_TRUE(queued) << queued.error();
  primary->close_stdin();
  EXPECT_EQ(primary->wait(), 0) << primary->read_stderr();
}

// Whether the other end has closed a connection (or reset it); false while it stays open.
bool closed_by_peer(int fd) {
  char byte = 0;
  ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
  return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// A peer of the same user that trickles its message one byte at a time, never ending it,
// holds back no later start: both are answered while it is still connected, and it is
// dropped once its time to send is over.
TEST_F(SingleInstance, ATricklingPeerHoldsNoLaterStartBack) {
  auto primary = start_primary();
  auto trickler = shell::connect_unix(socket_path(), std::chrono::seconds(5));
  ASSERT_TRUE(trickler) << trickler.error();
  const std::string message = shell::encode_start({{"prog", "quorvel://open/trickled"}, "/"});
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    for (std::size_t i = 0; i + 1 < message.size() && !done; ++i) {
      (void)quorvel::testing::send_quietly(trickler->get(), &message[i], 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // it has begun
  for (const char* link : {"quorvel://open/first", "quorvel://open/second"}) {
    auto later = start({link});
    EXPECT_EQ(later->wait(), 0) << link << ": " << later->read_stderr();
    EXPECT_EQ(handed_over(*primary).arguments, (std::vector<std::string>{kProbe, link}));
    EXPECT_FALSE(closed_by_peer(trickler->get())) << link << " was answered only once the "
                                                  << "trickling peer had been dropped";
  }
  // Its time is up well before it would have finished.
  pollfd watched{trickler->get(), POLLIN, 0};
  EXPECT_EQ(::poll(&watched, 1, 10'000), 1);
  EXPECT_TRUE(closed_by_peer(trickler->get())) << "the trickling peer was never dropped";
  done = true;
  trickle.join();
  primary->close_stdin();
  EXPECT_EQ(primary->wait(), 0) << primary->read_stderr();
}

// An instance that holds the lock and listens but never answers: the later start ends with
// the reason on standard error and a failure status, not a crash, after its one deadline.
TEST_F(SingleInstance, AStartTheInstanceNeverAnswersEndsWithTheReasonNotACrash) {
  ASSERT_EQ(::mkdir(instance_dir().c_str(), 0700), 0);
  shell::UniqueFd lock(::open((instance_dir() / "instance.lock").c_str(), O_RDWR | O_CREAT, 0600));
  ASSERT_EQ(::flock(lock.get(), LOCK_EX), 0);
  auto listener = shell::listen_unix(socket_path());
  ASSERT_TRUE(listener) << listener.error();
  auto later = start({"quorvel://open/unanswered"});
  EXPECT_EQ(later->wait(), 1) << "a status, not a signal (128 + n)";
  EXPECT_EQ(later->read_stderr(),
            "single-instance: the running instance did not take this start: the running "
            "instance did not answer in time\n");
}

TEST_F(SingleInstance, APeerOfAnotherUserIsNotObeyed) {
  passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || nobody == nullptr)
    GTEST_SKIP() << "needs root to act as another user; PeerCheck covers the check itself";
  auto primary = start_primary();
  // Open the way that the private directory normally closes, so only the peer check is left.
  ::chmod(runtime_.path().c_str(), 0711);
  ::chmod(instance_dir().c_str(), 0711);
  ::chmod(socket_path().c_str(), 0777);
  // Well formed, so only the sender's user can be the reason to drop it.
  auto intruder = shell::encode_start({{"prog", "quorvel://open/intruder"}, "/"});
  // 0 means connected but not acknowledged; a 3 would show that the socket was never reached.
  EXPECT_EQ(offer_start_as(nobody->pw_uid, nobody->pw_gid, socket_path(), intruder), 0);
  ::chmod(instance_dir().c_str(), 0700);  // or the next start refuses the directory

  auto own = start({"own-user"});
  EXPECT_EQ(own->wait(), 0);
  // As the first line read after "primary", this also proves that the intruder's start was not
  // handed over before it.
  EXPECT_EQ(handed_over(*primary).arguments, (std::vector<std::string>{kProbe, "own-user"}))
      << "the other user's start was dropped";
}

}  // namespace
}  // namespace quorvel
