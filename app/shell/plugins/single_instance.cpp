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
#include <thread>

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

// How long a start keeps trying to reach an instance that holds the lock; covers the
// moment between the first instance taking the lock and listening.
constexpr auto kHandOverDeadline = 5s;
constexpr auto kRetryPause = 20ms;
// The running instance answers later starts one at a time, each after the previous one's
// window work; a burst of starts while it is busy (a page loading on a loaded machine) can
// keep the last of them waiting for several seconds.
constexpr auto kPeerTimeout = 10s;
// accept() fails while the process has no descriptor (or the system no memory) left; the
// connection then stays queued, so the thread waits before it tries again instead of
// spinning, a little longer after every failure in a row.
constexpr auto kAcceptPauseFirst = 50ms;
constexpr auto kAcceptPauseMost = 1s;
constexpr char kAck = 'A';

std::expected<void, std::string> hand_over(const std::filesystem::path& socket_path,
                                           const std::string& message) {
  auto connection = connect_unix(socket_path, kPeerTimeout);
  if (!connection) return std::unexpected(connection.error());
  if (auto sent = send_all(connection->get(), message); !sent) return sent;
  ::shutdown(connection->get(), SHUT_WR);
  char answer = 0;
  ssize_t got;
  do {
    got = ::recv(connection->get(), &answer, 1, 0);
  } while (got < 0 && errno == EINTR);
  if (got != 1 || answer != kAck) return std::unexpected("the running instance did not answer");
  return {};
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

// Serves one later start; false once the application's event loop has ended.
bool answer_one(int connection, const WeakAppHandle& weak,
                const SingleInstancePlugin::Callback& callback) {
  auto uid = peer_uid(connection);
  if (!uid || *uid != ::geteuid()) return true;  // another user's process: not ours to obey
  set_io_timeout(connection, kPeerTimeout);
  auto bytes = read_to_end(connection, kMaxStartMessage);
  if (!bytes) return true;
  auto message = decode_start(*bytes);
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
  (void)send_all(connection, std::string_view(&kAck, 1));
  return true;
}

// Waits for the stop signal at most pause; true when it came.
bool stop_signalled(int wake, std::chrono::milliseconds pause) {
  pollfd watched{wake, POLLIN, 0};
  int ready;
  do {
    ready = ::poll(&watched, 1, static_cast<int>(pause.count()));
  } while (ready < 0 && errno == EINTR);
  return ready != 0;  // a poll that fails for good ends the thread too
}

void accept_loop(int listener, int wake, const WeakAppHandle& app,
                 const SingleInstancePlugin::Callback& callback) {
  std::chrono::milliseconds pause{0};
  for (;;) {
    pollfd watched[2] = {{listener, POLLIN, 0}, {wake, POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[1].revents != 0) return;
    if ((watched[0].revents & POLLIN) == 0) continue;
    UniqueFd connection(::accept(listener, nullptr, nullptr));
    if (!connection) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      pause = std::clamp(pause * 2, std::chrono::milliseconds(kAcceptPauseFirst),
                         std::chrono::milliseconds(kAcceptPauseMost));
      if (stop_signalled(wake, pause)) return;
      continue;
    }
    pause = {};
    set_cloexec(connection.get());
    // Starts that queue up from now on wait for the lock instead.
    if (!answer_one(connection.get(), app, callback)) return;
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

  auto deadline = std::chrono::steady_clock::now() + kHandOverDeadline;
  for (;;) {
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      server_ = std::make_shared<Server>();
      server_->lock = std::move(lock);
      return serve(app);
    }
    if (errno != EWOULDBLOCK && errno != EINTR)
      return std::unexpected(os_error(lock_path.string(), errno));
    // Another instance holds the lock: it runs, or is about to listen.
    auto handed = hand_over(socket_path_, message);
    if (handed) {
      std::fflush(nullptr);
      std::_Exit(0);
    }
    if (std::chrono::steady_clock::now() > deadline)
      return std::unexpected("the running instance does not answer: " + handed.error());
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
