// A minimal program around the single-instance plug-in, so tests can start real
// processes: it prints "primary" when it becomes the running instance, then one JSON line
// per later start it is handed, and ends cleanly when its standard input closes. A start
// that finds an instance hands over and ends inside the plug-in. With
// QUORVEL_PROBE_FILL_DESCRIPTORS set, the running instance then uses up every file descriptor
// it may open and says "full". A line "quit" on standard input ends its event loop at once
// and prints "ending", but holds the clean-up (which lets the lock go) until standard input
// closes, as an instance whose end waits for a service call.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plugins/single_instance.hpp"
#include "shell/builder.hpp"
#include "shell/core.hpp"
#include "shell/fake_runtime.hpp"
#include "shell/json.hpp"

namespace {

void print_start(const std::vector<std::string>& arguments, const std::string& cwd) {
  shell::Json line = {{"args", arguments}, {"cwd", cwd}};
  std::printf("%s\n", line.dump(-1, ' ', false, shell::Json::error_handler_t::replace).c_str());
  std::fflush(stdout);
}

// Opens /dev/null under a low descriptor limit until no descriptor is left; returns them.
std::vector<int> fill_descriptors() {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = 64;
  ::setrlimit(RLIMIT_NOFILE, &limit);
  std::vector<int> taken;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
  return taken;
}

}  // namespace

int main(int argc, char** argv) {
  // Starts can be handed over before build() returns; their lines wait for "primary".
  std::mutex mutex;
  std::condition_variable announced;
  bool primary = false;
  shell::Builder builder(std::make_unique<shell::FakeRuntime>());
  builder.plugin(std::make_unique<shell::SingleInstancePlugin>(
      std::vector<std::string>(argv, argv + argc),
      [&](const shell::AppHandle&, const std::vector<std::string>& arguments,
          const std::string& cwd) {
        std::unique_lock lock(mutex);
        announced.wait(lock, [&] { return primary; });
        print_start(arguments, cwd);
      }));
  shell::Config config;
  config.identifier = "app.quorvel.desktop";
  auto app = builder.build(std::move(config));
  if (!app) {
    std::fprintf(stderr, "%s\n", app.error().c_str());
    return 2;
  }
  {
    std::lock_guard lock(mutex);
    std::printf("primary\n");
    std::fflush(stdout);
    primary = true;
  }
  announced.notify_all();
  // With every descriptor taken the instance only listens, until standard input closes; the
  // descriptors go back before anything else runs, since UndefinedBehaviorSanitizer checks an
  // object's dynamic type through a pipe of its own and takes a pipe it cannot make for a bad
  // object.
  if (std::getenv("QUORVEL_PROBE_FILL_DESCRIPTORS") != nullptr) {
    std::vector<int> taken = fill_descriptors();
    std::printf("full\n");
    std::fflush(stdout);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    for (int fd : taken) ::close(fd);
  }
  std::mutex input_mutex;
  std::condition_variable input_changed;
  bool input_ended = false;
  std::thread input([&, handle = app->handle()] {
    std::string line;
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
      if (byte != '\n') {
        line += byte;
        continue;
      }
      if (line == "quit") (void)handle.request_exit(0);
      line.clear();
    }
    (void)handle.request_exit(0);
    std::lock_guard lock(input_mutex);
    input_ended = true;
    input_changed.notify_all();
  });
  int code = app->run([&](const shell::AppHandle&, const shell::RunEvent& event) {
    if (event.kind != shell::RunEvent::Kind::exit) return;
    std::unique_lock lock(input_mutex);
    if (!input_ended) {
      std::printf("ending\n");
      std::fflush(stdout);
    }
    input_changed.wait(lock, [&] { return input_ended; });
  });
  input.join();
  return code;  // the run cleaned up
}
