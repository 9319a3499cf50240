// The macOS backend: AppKit windows with WKWebView web views, an NSStatusItem tray, deep
// links from the "get URL" Apple Event and the default handler through NSWorkspace.
#pragma once

#import <AppKit/AppKit.h>

#include <map>
#include <memory>
#include <vector>

#include "objc_ptr.hpp"
#include "shell/posted_tasks.hpp"
#include "shell/runtime.hpp"
#include "shell/unique_function.hpp"
#include "tray.hpp"
#include "web_window.hpp"

@class QVAppDelegate;
@class QVPackagedScheme;

namespace shell::cocoa {

class CocoaRuntime : public Runtime {
 public:
  CocoaRuntime();
  ~CocoaRuntime() override;

  std::expected<void, std::string> init(RuntimeHost& host) override;
  int run(std::function<void()> on_ready) override;
  bool post(UniqueFunction<void()> task) override;
  bool is_main_thread() const override;
  void quit(int code) override;
  void request_quit(int code) override;

  bool has_window(std::string_view label) override;
  std::expected<void, std::string> show_window(std::string_view label) override;
  std::expected<void, std::string> focus_window(std::string_view label) override;
  std::expected<void, std::string> navigate_window(std::string_view label, const std::string& url,
                                                   AddressUse use) override;
  std::expected<void, std::string> create_window(const WindowSpec& wanted) override;
  std::expected<void, std::string> create_tray(TraySpec wanted) override;
  void open_with_default_handler(const std::string& address, shell::Opened done) override;

  // Called by the application delegate on the main thread.
  void launched();
  void opened_urls(const std::vector<std::string>& urls);
  void reopen();
  // AppKit is about to end the process: the shell cleans up first.
  void terminating();
  // AppKit asks whether to end (⌘Q, Dock › Quit, log-out). True: end now (the clean-up has
  // run). False: the windows are being asked first, and AppKit is answered through
  // replyToApplicationShouldTerminate: once they have closed or one is kept.
  bool should_terminate();

 private:
  // The queue of tasks for the main thread is shared with the blocks that drain it.
  static bool post_to(const std::shared_ptr<PostedTasks>& posted, UniqueFunction<void()> task);

  void forget(const std::string& label);
  void kept_open();

  RuntimeHost* host_ = nullptr;
  std::function<void()> on_ready_;
  ObjcPtr<QVAppDelegate*> delegate_;
  ObjcPtr<QVPackagedScheme*> packaged_scheme_;
  CocoaViewSetup setup_;
  WindowRegistry windows_;
  std::vector<std::unique_ptr<PlatformWindow>> closed_;  // let go of once AppKit is done with them
  std::vector<std::unique_ptr<Tray>> trays_;             // kept until the process ends
  std::shared_ptr<PostedTasks> posted_ = std::make_shared<PostedTasks>();
  int exit_code_ = 0;
  bool terminate_pending_ = false;  // AppKit waits for the windows' answer
  int quit_code_ = 0;               // for the windows closing on the way to a requested end
};

}  // namespace shell::cocoa
