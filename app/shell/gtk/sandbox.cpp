#include "sandbox.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace shell::gtk {

namespace {

using Clock = std::chrono::steady_clock;

// A bwrap that neither succeeds nor fails in this time is taken as one that cannot start the
// sandbox; the window must not wait on it any longer.
constexpr auto kProbeLimit = std::chrono::seconds(2);
// Enough of bwrap's error output for its one-line reason.
constexpr std::size_t kReasonLimit = 512;

bool has_slash(const std::string& program) {
  return program.find('/') != std::string::npos;
}

bool can_run(const std::string& program) {
  if (has_slash(program)) return g_file_test(program.c_str(), G_FILE_TEST_IS_EXECUTABLE);
  std::unique_ptr<gchar, decltype(&g_free)> found(g_find_program_in_path(program.c_str()), g_free);
  return found != nullptr;
}

// Something to run inside the trial sandbox that does nothing, wherever the system keeps it.
const char* do_nothing_program() {
  for (const char* path : {"/usr/bin/true", "/bin/true"})
    if (g_file_test(path, G_FILE_TEST_IS_EXECUTABLE)) return path;
  return "true";
}

struct Spawned {
  pid_t pid;
  posix::UniqueFd error_output;
};

// Starts program with standard output to /dev/null and its error output on a pipe, and no
// other descriptor of this process. posix_spawn does not copy the process (GLib's spawn
// with descriptors closed forks): the start goes on at once, without copying the page
// tables of a process that has GTK and WebKit loaded or faulting on every page it then
// writes while the copy lives.
std::expected<Spawned, std::string> spawn_quietly(const std::string& program,
                                                  const char* const* argv) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(std::string(g_strerror(errno)));
  posix::UniqueFd read_end(ends[0]);
  posix::UniqueFd write_end(ends[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
  pid_t pid = 0;
  auto* spawn = has_slash(program) ? &::posix_spawn : &::posix_spawnp;
  int failed =
      spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0)
    return std::unexpected("Failed to execute child process “" + program + "” (" +
                           g_strerror(failed) + ")");
  return Spawned{pid, std::move(read_end)};
}

// The first line of bwrap's error output, or its exit status when it said nothing.
std::string failure_reason(const std::string& output, int status) {
  std::string line = output.substr(0, output.find('\n'));
  if (!line.empty()) return line;
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return "exit status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

SandboxProbe::SandboxProbe(std::string bwrap, std::string dbus_proxy)
    : bwrap_(std::move(bwrap)), dbus_proxy_(std::move(dbus_proxy)) {
  // What the engine asks of bwrap for a web process: mount, process, host-name and IPC
  // namespaces of its own (and a user namespace, where bwrap is not installed set-user-ID),
  // with /proc and /dev of its own, ended with its parent.
  const char* argv[] = {bwrap_.c_str(),
                        "--die-with-parent",
                        "--unshare-pid",
                        "--unshare-uts",
                        "--unshare-ipc",
                        "--ro-bind",
                        "/",
                        "/",
                        "--proc",
                        "/proc",
                        "--dev",
                        "/dev",
                        do_nothing_program(),
                        nullptr};
  if (auto spawned = spawn_quietly(bwrap_, argv); spawned) {
    pid_ = spawned->pid;
    stderr_ = std::move(spawned->error_output);
  } else {
    spawn_error_ = spawned.error();
  }
}

SandboxProbe::~SandboxProbe() {
  if (pid_ == 0) return;
  kill(pid_, SIGKILL);
  while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
  }
  g_spawn_close_pid(pid_);
}

// The time the start waited for the answer is what the trial costs it; the benchmark reads
// this line.
std::expected<void, std::string> SandboxProbe::result() {
  const auto asked = Clock::now();
  auto answered = answer();
  const auto now = Clock::now();
  using std::chrono::microseconds, std::chrono::duration_cast;
  g_log("quorvel", G_LOG_LEVEL_DEBUG, "sandbox trial: %lld us, %lld us of it waited for (%s)",
        static_cast<long long>(duration_cast<microseconds>(now - started_).count()),
        static_cast<long long>(duration_cast<microseconds>(now - asked).count()),
        answered ? "sandbox on" : "sandbox off");
  return answered;
}

std::expected<void, std::string> SandboxProbe::answer() {
  if (!spawn_error_.empty()) return std::unexpected(spawn_error_);
  if (pid_ == 0) return std::unexpected("the sandbox was already tried");
  if (auto ran = wait_for_bwrap(); !ran) return ran;
  // The engine runs the bus proxy inside bwrap before the first web process; without it
  // that first page ends the program, as a failing bwrap does.
  if (!can_run(dbus_proxy_)) return std::unexpected(dbus_proxy_ + " is missing");
  return {};
}

std::expected<void, std::string> SandboxProbe::wait_for_bwrap() {
  const auto deadline = Clock::now() + kProbeLimit;
  std::string output;
  bool answered = true;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd readable{stderr_.get(), POLLIN, 0};
    int ready = left.count() > 0 ? poll(&readable, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) answered = false;
    if (ready <= 0) break;
    char buffer[256];
    ssize_t got = read(stderr_.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // end of output: bwrap and what it ran are done
    if (output.size() < kReasonLimit) output.append(buffer, static_cast<std::size_t>(got));
  }
  stderr_.reset();
  if (!answered) kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  g_spawn_close_pid(std::exchange(pid_, 0));
  if (!answered) return std::unexpected(bwrap_ + " did not finish within two seconds");
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  return std::unexpected(bwrap_ + " cannot create the sandbox: " + failure_reason(output, status));
}

SandboxProbe probe_engine_sandbox() {
  return SandboxProbe(QUORVEL_BWRAP, QUORVEL_DBUS_PROXY);
}

std::optional<std::string> engine_switched_off() {
  // The engine reads this itself when it starts a web process and then runs it without
  // bubblewrap, whatever the context was told; any value but "0" counts.
  const char* value = std::getenv(kEngineSandboxSwitch);
  if (value == nullptr || std::string_view(value) == "0") return std::nullopt;
  return std::string(kEngineSandboxSwitch) + " is set in the environment";
}

void enable_sandbox(WebKitWebContext* context, const std::expected<void, std::string>& possible) {
  std::optional<std::string> off;
  if (possible) {
    webkit_web_context_set_sandbox_enabled(context, TRUE);
    off = engine_switched_off();
  } else {
    off = possible.error();
  }
  if (off)
    std::fprintf(stderr, "quorvel-desktop: web pages run without a sandbox: %s\n", off->c_str());
}

}  // namespace shell::gtk
