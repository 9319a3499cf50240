#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app_handle.hpp"
#include "shell/config.hpp"
#include "shell/invocation.hpp"
#include "shell/plugin.hpp"
#include "shell/runtime.hpp"

namespace shell {

using SetupHook = std::function<std::expected<void, std::string>(const AppHandle&)>;
using RunEventHandler = std::function<void(const AppHandle&, const RunEvent&)>;

// Owns the application on the main thread. Dropping it cleans up (plug-ins, worker pool)
// before it lets go, so the application and its backend end on the main thread.
class App {
 public:
  explicit App(std::shared_ptr<Core> core) : core_(std::move(core)) {}
  App(App&&) noexcept = default;
  App& operator=(App&& other) noexcept;
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();
  // Runs the event loop until an exit is requested; returns the exit code. The configured
  // windows are created first, then the setup hook runs; a failure of either is fatal.
  int run(RunEventHandler on_event);
  AppHandle handle() const { return AppHandle(core_); }

 private:
  std::shared_ptr<Core> core_;
};

class Builder {
 public:
  // The backend is the caller's choice: the program passes the platform's, tests an
  // in-memory one.
  explicit Builder(std::unique_ptr<Runtime> runtime);
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& invoke_handler(CommandHandler handler);
  Builder& setup(SetupHook hook);
  // Initialises the plug-ins, in registration order, and then the backend.
  std::expected<App, std::string> build(Config config);

 private:
  std::unique_ptr<Runtime> runtime_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandHandler handler_;
  SetupHook setup_;
};

}  // namespace shell
