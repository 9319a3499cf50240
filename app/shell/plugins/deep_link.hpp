#pragma once

#include <expected>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/plugin.hpp"

namespace shell {

// Emitted with a JSON array of the absolute addresses the system asked the program to open.
inline constexpr std::string_view kNewUrlEvent = "deep-link://new-url";

// The links among texts whose scheme is one of schemes, in the parser's text form.
std::vector<std::string> links_among(const std::vector<std::string>& texts,
                                     const std::vector<std::string>& schemes);

// The program's own URL schemes. The desktop registers them from what is installed (the
// .desktop file's MimeType on Linux, CFBundleURLTypes on macOS). On Linux the system
// delivers a link by starting the program with it; a later start that finds the program
// running is handed over by the single-instance plug-in, whose callback opens the link, so
// this plug-in only records its links. Systems that hand links to the running process
// directly (macOS) deliver them through open_urls. Each delivery is announced as one
// kNewUrlEvent; what arrives before the application is ready (the links that started this
// process, and on macOS the "get URL" event of a start by a link, which comes before
// launching finishes) is kept and announced, in the order it came, once ready() runs and
// the program's listeners exist.
class DeepLinkPlugin : public Plugin {
 public:
  explicit DeepLinkPlugin(std::vector<std::string> arguments);

  std::string_view name() const override { return "deep-link"; }
  std::expected<void, std::string> initialize(const AppHandle& app) override;
  void ready(const AppHandle& app) override;
  // Page command "get_current": the most recent set of links, or null.
  bool handle(std::string_view command, Invocation& invocation) override;

  // The system asks the running program to open these addresses.
  void open_urls(const std::vector<std::string>& urls) override;

  std::vector<std::string> current() const;

 private:
  void record(std::vector<std::string> links);

  std::vector<std::string> arguments_;
  std::vector<std::string> schemes_;
  WeakAppHandle app_;  // the application owns this plug-in
  mutable std::mutex mutex_;
  std::vector<std::string> current_;
  bool ready_ = false;
  std::vector<std::vector<std::string>> waiting_;  // deliveries before ready(), in order
};

}  // namespace shell
