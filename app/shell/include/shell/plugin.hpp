#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app_handle.hpp"
#include "shell/invocation.hpp"

namespace shell {

// A plug-in is initialised while the application is built, in registration order.
// Page calls named "plugin:<name>|<command>" are routed to the plug-in of that name.
class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  virtual std::expected<void, std::string> initialize(const AppHandle& app) {
    (void)app;
    return {};
  }
  // Runs once on the main thread when the application is ready: the configured windows
  // exist and the setup hook has run.
  virtual void ready(const AppHandle& app) { (void)app; }
  // Script added to every page of every web view.
  virtual std::string page_script() const { return {}; }
  // Returns true when it took the invocation; it then settles it.
  virtual bool handle(std::string_view command, Invocation& invocation) {
    (void)command;
    (void)invocation;
    return false;
  }
  // The system asked the running process to open these addresses.
  virtual void open_urls(const std::vector<std::string>& urls) { (void)urls; }
  // Runs once when the application ends (normally or through cleanup_and_exit).
  virtual void cleanup() {}
};

}  // namespace shell
