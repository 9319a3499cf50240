#pragma once

#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_config.hpp"
#include "scratch_dir.hpp"
#include "shell/builder.hpp"
#include "shell/core.hpp"
#include "shell/fake_runtime.hpp"

namespace quorvel::desktop_testing {

// The program's shell on the in-memory backend. The test's thread is the main thread, so
// window requests run at once and can be read back from the runtime's request log.
class DesktopApp {
 public:
  explicit DesktopApp(shell::Config config = config::shell_config(),
                      std::vector<std::unique_ptr<shell::Plugin>> plugins = {}) {
    ::setenv("XDG_DATA_HOME", data_.path().c_str(), 1);  // the setup hook prepares it
    auto runtime = std::make_unique<shell::FakeRuntime>();
    runtime_ = runtime.get();
    shell::Builder builder(std::move(runtime));
    for (auto& plugin : plugins) builder.plugin(std::move(plugin));
    auto app = builder.build(std::move(config));
    if (!app) {
      error_ = app.error();
      return;
    }
    app_.emplace(std::move(*app));
    handle_ = app_->handle();
  }

  // Creates the configured window `main` on the packaged page, as the shell does at start.
  DesktopApp& with_main_window() {
    (void)runtime_->create_window(config::main_window());
    return *this;
  }

  // The requests made since the last call, so each case sees only its own.
  std::vector<std::string> take_requests() {
    auto all = runtime_->requests();
    std::vector<std::string> fresh(all.begin() + static_cast<long>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }

  shell::FakeRuntime& runtime() { return *runtime_; }
  const shell::AppHandle& handle() const { return handle_; }
  const std::string& error() const { return error_; }

 private:
  ScratchDir data_;
  shell::FakeRuntime* runtime_ = nullptr;
  std::optional<shell::App> app_;  // cleans up when the test ends
  shell::AppHandle handle_;
  std::string error_;
  std::size_t seen_ = 0;
};

}  // namespace quorvel::desktop_testing
