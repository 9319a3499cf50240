#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace quorvel::desktop_testing {

// A child process with pipes on its standard streams, started with XDG_RUNTIME_DIR
// pointed at a test's own directory.
class ChildProcess {
 public:
  // A pipe whose two ends are closed on exec. pipe() and then FD_CLOEXEC, as macOS has no
  // pipe2(): another thread's child could inherit the ends in between, which costs a test at
  // most an end of file that comes late, and the tests start their children from one thread.
  static bool cloexec_pipe(int ends[2]) {
    if (::pipe(ends) != 0) return false;
    for (int i = 0; i < 2; ++i) {
      int flags = ::fcntl(ends[i], F_GETFD);
      if (flags < 0 || ::fcntl(ends[i], F_SETFD, flags | FD_CLOEXEC) != 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
      }
    }
    return true;
  }

  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
               const std::filesystem::path& runtime_dir, const std::filesystem::path& cwd = {}) {
    // Close-on-exec, so no other child keeps this one's standard input open.
    int in[2], out[2], err[2];
    if (!cloexec_pipe(in) || !cloexec_pipe(out) || !cloexec_pipe(err)) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    std::vector<std::string> argv_text = {program.string()};
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : argv_text) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = {"XDG_RUNTIME_DIR=" + runtime_dir.string()};
    for (char** entry = environ; *entry; ++entry)
      if (std::strncmp(*entry, "XDG_RUNTIME_DIR=", 16) != 0) env_text.emplace_back(*entry);
    std::vector<char*> envp;
    for (auto& text : env_text) envp.push_back(text.data());
    envp.push_back(nullptr);

    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    stderr_ = err[0];
  }
  ~ChildProcess() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    for (int fd : {stdin_, stdout_, stderr_})
      if (fd >= 0) ::close(fd);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // The next line of standard output, or nothing at its end or after the timeout.
  std::optional<std::string> read_line(
      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    // The deadline is fixed once, so output arriving in pieces does not extend it: after 5 of 20
    // seconds, the next poll gets at most 15.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      // The buffer comes before the pipe and the clock, because one read can bring several lines.
      // After "a\nb\n" this call returns "a" and the next returns "b" without reading.
      if (auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd watched{stdout_, POLLIN, 0};
      // A time-out and an interrupted poll both go round again, and the check of the time left
      // decides whether to give up.
      if (::poll(&watched, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      ssize_t got = ::read(stdout_, chunk, sizeof chunk);
      if (got <= 0) {
        at_end_ = true;
        return std::nullopt;
      }
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  // Whether standard output has ended (the process closed it or exited).
  bool at_end() const { return at_end_; }

  // Blocks until every holder of the write end has closed it, so it suits a child that has ended
  // or is about to.
  std::string read_stderr() {
    std::string text;
    char chunk[4096];
    ssize_t got;
    while ((got = ::read(stderr_, chunk, sizeof chunk)) > 0)
      text.append(chunk, static_cast<std::size_t>(got));
    return text;
  }

  // True only if a single write took the whole text; false once close_stdin has run.
  bool write_stdin(std::string_view text) {
    return stdin_ >= 0 &&
           ::write(stdin_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

  void close_stdin() {
    if (stdin_ >= 0) ::close(stdin_);
    // The child now sees the end of its input, and -1 keeps a second call and the destructor from
    // closing the number again.
    stdin_ = -1;
  }
  void kill(int signal) { ::kill(pid_, signal); }

  // The exit status, or 128 + the signal that ended it.
  int wait() {
    // A child can be reaped only once, so later calls answer from the stored status. An exit with
    // 3 gives 3, and SIGKILL, signal 9, gives 137.
    if (status_) return *status_;
    int raw = 0;
    while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return *status_;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  int stderr_ = -1;
  std::string buffer_;
  bool at_end_ = false;
  std::optional<int> status_;
};

}  // namespace quorvel::desktop_testing
