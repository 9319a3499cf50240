// A minimal program around the single-instance plug-in, so tests can start real
// processes: it prints "primary" when it becomes the running instance, then one JSON line
// per later start it is handed, and ends cleanly when its standard input closes. A start
// that finds an instance hands over and ends inside the plug-in.
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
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
  char byte;
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
  app->handle().cleanup_and_exit(0);
}
