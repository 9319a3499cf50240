#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/plugin.hpp"

namespace shell {

// Emitted in the running instance for every later start, before the callback runs, with
// the start's arguments as a JSON array of texts (so other plug-ins can see them).
inline constexpr std::string_view kStartArgumentsEvent = "single-instance://arguments";

// Keeps one instance of the program per user. While the application is built, a start
// that finds a running instance hands it its arguments and working directory over a Unix
// socket in a private runtime directory and ends the process with status 0. The first
// instance holds a lock for its whole life and serves later starts on a background
// thread, from processes of its own user only. A start whose socket path could not be a
// socket address (too long) ends with status 1 and the reason on standard error.
class SingleInstancePlugin : public Plugin {
 public:
  using Callback = std::function<void(const AppHandle& app, const std::vector<std::string>& args,
                                      const std::string& working_directory)>;

  SingleInstancePlugin(std::vector<std::string> arguments, Callback callback);
  ~SingleInstancePlugin() override;

  std::string_view name() const override { return "single-instance"; }
  std::expected<void, std::string> initialize(const AppHandle& app) override;
  void cleanup() override;

  // Where this instance listens; empty before initialize.
  const std::filesystem::path& socket_path() const { return socket_path_; }

 private:
  struct Server;
  std::expected<void, std::string> serve(const AppHandle& app);

  std::vector<std::string> arguments_;
  Callback callback_;
  std::filesystem::path socket_path_;
  std::shared_ptr<Server> server_;
};

}  // namespace shell
