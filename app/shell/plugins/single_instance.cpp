#include "plugins/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "plugins/accept_pause.hpp"
#include "plugins/instance_channel.hpp"
#include "plugins/instance_socket.hpp"
#include "posix/os_error.hpp"
#include "posix/private_dir.hpp"
#include "shell/config.hpp"
#include "shell/json.hpp"

namespace shell {

using posix::os_error;

namespace {

using namespace std::chrono_literals;

using Clock = std::chrono::steady_clock;

// The whole hand-over of a later start, every try included: reaching the instance (which
// covers the moment between the first instance taking the lock and listening), sending
// the message and the instance's answer, which comes once it has done the start's window
// work. A start that has not been answered by then says so and ends.
constexpr auto kHandOverDeadline = 5s;
constexpr auto kRetryPause = 20ms;
// A later start writes its message at once; one that has not finished it within this time
// (from the moment it was accepted) is dropped, however it trickles, so no peer holds the
// instance's answers to the others back.
constexpr auto kMessageDeadline = 2s;
// Connections read at the same time; more wait in the listening queue.
constexpr std::size_t kMaxPendingStarts = 16;
constexpr char kAck = 'A';

std::chrono::milliseconds until(Clock::time_point deadline) {
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

// Waits for the instance's one-byte answer until the deadline.
std::expected<void, std::string> await_answer(int connection, Clock::time_point deadline) {
  for (;;) {
    pollfd watched{connection, POLLIN, 0};
    int ready = ::poll(&watched, 1, static_cast<int>(until(deadline).count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::unexpected("the running instance did not answer in time");
    char answer = 0;
    ssize_t got = ::recv(connection, &answer, 1, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got != 1 || answer != kAck) return std::unexpected("the running instance did not answer");
    return {};
  }
}

std::expected<void, std::string> hand_over(const std::filesystem::path& socket_path,
                                           const std::string& message, Clock::time_point deadline) {
  auto connection = connect_unix(socket_path, std::max(until(deadline), 1ms));
  if (!connection) return std::unexpected(connection.error());
  if (auto sent = send_all(connection->get(), message); !sent) return sent;
  ::shutdown(connection->get(), SHUT_WR);
  return await_answer(connection->get(), deadline);
}

std::string arguments_json(const std::vector<std::string>& arguments) {
  Json array = Json::array();
  for (const auto& argument : arguments) array.push_back(argument);
  return array.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

// State shared with the listening thread, which may outlive the plug-in's wish to stop.
struct SingleInstancePlugin::Server {
  UniqueFd lock;
  UniqueFd listener;
  UniqueFd wake_read;
  UniqueFd wake_write;
  std::thread thread;
  std::future<void> finished;
};

namespace {

// Serves one later start whose message has arrived whole; false once the application's
// event loop has ended.
bool answer_one(int connection, const std::string& bytes, const WeakAppHandle& weak,
                const SingleInstancePlugin::Callback& callback) {
  auto message = decode_start(bytes);
  if (!message) return true;
  // The application's clean-up joins this thread, so the handle never outlives it here.
  auto app = weak.lock();
  if (!app) return false;
  // The later start ends once it is acknowledged, so that waits until its window work has
  // been carried out. An instance whose loop has ended (its last window closed, or Quit,
  // while its clean-up still waits for a service call) could open nothing any more: it
  // leaves the start unanswered, and the later start takes over when the lock is let go.
  if (!app->wait_for_main_thread()) return false;
  app->emit(std::string(kStartArgumentsEvent), arguments_json(message->arguments));
  if (callback) callback(*app, message->arguments, message->working_directory);
  if (!app->wait_for_main_thread()) return false;
  // One byte into an empty socket buffer; bounded all the same.
  set_io_timeout(connection, 1s);
  (void)send_all(connection, std::string_view(&kAck, 1));
  return true;
}

// A later start whose message is still arriving.
struct PendingStart {
  UniqueFd connection;
  std::string bytes;
  Clock::time_point deadline;
};

enum class Arrival { partial, whole, broken };

// Takes what has arrived without waiting; whole once the peer has closed its side.
Arrival read_available(PendingStart& start) {
  char buffer[4096];
  for (;;) {
    ssize_t got = ::recv(start.connection.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0)
      return errno == EAGAIN || errno == EWOULDBLOCK ? Arrival::partial : Arrival::broken;
    if (got == 0) return Arrival::whole;
    start.bytes.append(buffer, static_cast<std::size_t>(got));
    if (start.bytes.size() > kMaxStartMessage) return Arrival::broken;
  }
}

// How long the loop may sleep: until the first pending start's deadline, or the end of a
// pause in accepting; for ever when there is neither.
int poll_timeout(const std::vector<PendingStart>& pending,
                 std::optional<Clock::time_point> resume) {
  std::optional<Clock::time_point> first = resume;
  for (const auto& start : pending)
    if (!first || start.deadline < *first) first = start.deadline;
  return first ? static_cast<int>(until(*first).count()) : -1;
}

// Reads every pending start at once, each within its own deadline, and answers them one at
// a time as they arrive whole: a peer that trickles holds back nobody but itself.
void accept_loop(int listener, int wake, const WeakAppHandle& app,
                 const SingleInstancePlugin::Callback& callback) {
  std::vector<PendingStart> pending;
  AcceptPause pause;
  for (;;) {
    bool accepting = pause.accepting(Clock::now()) && pending.size() < kMaxPendingStarts;
    std::vector<pollfd> watched{{wake, POLLIN, 0},
                                {listener, static_cast<short>(accepting ? POLLIN : 0), 0}};
    for (const auto& start : pending) watched.push_back({start.connection.get(), POLLIN, 0});
    if (::poll(watched.data(), watched.size(), poll_timeout(pending, pause.resume())) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[0].revents != 0) return;
    // Answering one start may take a while (its window work); what arrived meanwhile is
    // read before a start is given up as late.
    std::vector<PendingStart> still;
    for (std::size_t i = 0; i < pending.size(); ++i) {
      auto& start = pending[i];
      bool late = Clock::now() >= start.deadline;
      if (watched[i + 2].revents == 0 && !late) {
        still.push_back(std::move(start));
        continue;
      }
      auto arrival = read_available(start);
      if (arrival == Arrival::whole) {
        if (!answer_one(start.connection.get(), start.bytes, app, callback)) return;
      } else if (arrival == Arrival::partial && !late) {
        still.push_back(std::move(start));
      }
    }
    pending = std::move(still);
    if (!accepting || (watched[1].revents & POLLIN) == 0) continue;
    UniqueFd connection(::accept(listener, nullptr, nullptr));
    if (!connection) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      pause.failed(Clock::now());
      continue;
    }
    pause.succeeded();
    set_cloexec(connection.get());
    set_no_sigpipe(connection.get());
    auto uid = peer_uid(connection.get());
    if (!uid || *uid != ::geteuid()) continue;  // another user's process: not ours to obey
    pending.push_back({std::move(connection), {}, Clock::now() + kMessageDeadline});
  }
}

}  // namespace

SingleInstancePlugin::SingleInstancePlugin(std::vector<std::string> arguments, Callback callback)
    : arguments_(std::move(arguments)), callback_(std::move(callback)) {}

SingleInstancePlugin::~SingleInstancePlugin() {
  cleanup();
}

std::expected<void, std::string> SingleInstancePlugin::initialize(const AppHandle& app) {
  auto dir = posix::runtime_dir_in(posix::runtime_places(), app.config().identifier);
  if (!dir) return std::unexpected(dir.error());
  // Checked before anything is made. A path that cannot be a socket address is no fault of
  // the program and would stay so on every start: the start ends with the reason and a
  // failure status, as a start that hands over ends here with success, not as a crash.
  auto paths = instance_paths(*dir);
  if (!paths) {
    std::fprintf(stderr, "single-instance: %s\n", paths.error().c_str());
    std::fflush(nullptr);
    std::_Exit(1);
  }
  if (auto made = posix::make_private_dir(*dir); !made) return std::unexpected(made.error());
  socket_path_ = paths->socket;
  const auto& lock_path = paths->lock;
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!lock) return std::unexpected(os_error(lock_path.string(), errno));

  std::error_code no_cwd;
  auto cwd = std::filesystem::current_path(no_cwd);
  std::string message = encode_start({arguments_, no_cwd ? std::string() : cwd.string()});

  const auto deadline = Clock::now() + kHandOverDeadline;
  for (;;) {
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      server_ = std::make_shared<Server>();
      server_->lock = std::move(lock);
      return serve(app);
    }
    if (errno != EWOULDBLOCK && errno != EINTR)
      return std::unexpected(os_error(lock_path.string(), errno));
    // Another instance holds the lock: it runs, or is about to listen.
    auto handed = hand_over(socket_path_, message, deadline);
    if (handed) {
      std::fflush(nullptr);
      std::_Exit(0);
    }
    // Not a fault of this program: the start ends with the reason and a failure status.
    if (Clock::now() + kRetryPause >= deadline) {
      std::fprintf(stderr, "single-instance: the running instance did not take this start: %s\n",
                   handed.error().c_str());
      std::fflush(nullptr);
      std::_Exit(1);
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

std::expected<void, std::string> SingleInstancePlugin::serve(const AppHandle& app) {
  // Holding the lock, any socket file here is a leftover of an instance that crashed.
  if (::unlink(socket_path_.c_str()) != 0 && errno != ENOENT)
    return std::unexpected(os_error(socket_path_.string(), errno));
  auto listener = listen_unix(socket_path_);
  if (!listener) return std::unexpected(listener.error());
  int wake[2];
  if (::pipe(wake) != 0) return std::unexpected(os_error("pipe", errno));
  server_->wake_read.reset(wake[0]);
  server_->wake_write.reset(wake[1]);
  set_cloexec(wake[0]);
  set_cloexec(wake[1]);
  server_->listener = std::move(*listener);

  std::promise<void> finished;
  server_->finished = finished.get_future();
  server_->thread = std::thread([server = server_, weak = app.weak(), callback = callback_,
                                 done = std::move(finished)]() mutable {
    accept_loop(server->listener.get(), server->wake_read.get(), weak, callback);
    done.set_value();
  });
  return {};
}

void SingleInstancePlugin::cleanup() {
  if (!server_) return;
  auto server = std::move(server_);
  // Remove the socket first: a start arriving now waits for the lock and then takes over.
  ::unlink(socket_path_.c_str());
  char stop = 1;
  (void)!::write(server->wake_write.get(), &stop, 1);
  // A callback still waiting for the main thread must not hold up the exit; the thread
  // keeps the shared state alive until it returns.
  bool own_thread = server->thread.get_id() == std::this_thread::get_id();
  if (!own_thread && server->finished.wait_for(2s) == std::future_status::ready) {
    server->thread.join();
  } else {
    server->thread.detach();
  }
  server->lock.reset();
}

}  // namespace shell
