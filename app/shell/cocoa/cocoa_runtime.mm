#include "cocoa_runtime.hpp"

#include <utility>

#include "app_delegate.hpp"
#include "assumed_appkit.h"
#include "default_handler.hpp"
#include "main_menu.hpp"
#include "packaged_scheme.hpp"
#include "shell/cocoa_backend.hpp"

namespace shell {

std::unique_ptr<Runtime> make_cocoa_runtime() {
  return std::make_unique<cocoa::CocoaRuntime>();
}

}  // namespace shell

namespace shell::cocoa {

CocoaRuntime::CocoaRuntime() = default;

CocoaRuntime::~CocoaRuntime() {
  windows_.clear();
  closed_.clear();
  trays_.clear();
  if (delegate_) {
    [[NSAppleEventManager sharedAppleEventManager]
        removeEventHandlerForEventClass:kInternetEventClass
                             andEventID:kAEGetURL];
    delegate_.get()->runtime = nullptr;
    [NSApp setDelegate:nil];
  }
}

std::expected<void, std::string> CocoaRuntime::init(RuntimeHost& host) {
  @autoreleasepool {
    host_ = &host;
    const Config& config = host.config();
    // WebDriver drives WebKitGTK only; the macOS build has no automation.
    if (config.automation) return std::unexpected("automation is not built in");
    auto scheme = make_packaged_scheme(host);
    if (!scheme) return std::unexpected(scheme.error());
    packaged_scheme_ = std::move(*scheme);

    [NSApplication sharedApplication];
    delegate_ = ObjcPtr<QVAppDelegate*>::adopt([[QVAppDelegate alloc] init]);
    delegate_.get()->runtime = this;
    [NSApp setDelegate:delegate_.get()];
    install_main_menu(config.product_name);

    setup_.packaged_scheme = packaged_scheme_.get();
    setup_.scheme = config.packaged_origin.scheme;
    // A build configured for development shows Vite's page instead (the generated
    // Info.plist then lets the web view reach a plain-http address on this machine).
    setup_.common = derive_web_view_setup(host, *this);
    setup_.identifier = config.identifier;
    setup_.own_schemes = config.deep_link_schemes;
    setup_.own_schemes.push_back(config.packaged_origin.scheme);
    return {};
  }
}

int CocoaRuntime::run(std::function<void()> on_ready) {
  @autoreleasepool {
    on_ready_ = std::move(on_ready);
    [NSApp run];  // returns once quit() has stopped it
  }
  posted_->close();  // waiting callers learn that the loop is gone
  return exit_code_;
}

// A thread the clean-up joins (the single-instance listener) may be waiting for the main
// thread; with posting closed, its request fails at once instead.
void CocoaRuntime::terminating() {
  posted_->close();
  host_->cleanup();
}

void CocoaRuntime::reopen() {
  host_->reopen();
}

void CocoaRuntime::launched() {
  auto ready = std::move(on_ready_);
  if (ready) ready();
}

// Tasks run in order on the main queue, which the application's run loop serves.
bool CocoaRuntime::post(UniqueFunction<void()> task) {
  return post_to(posted_, std::move(task));
}

// Any thread: only the shared queue is touched, never the runtime, which may be gone.
bool CocoaRuntime::post_to(const std::shared_ptr<PostedTasks>& posted,
                           UniqueFunction<void()> task) {
  auto queued = posted->push(std::move(task));
  if (queued != PostedTasks::Queued::schedule) return queued == PostedTasks::Queued::waiting;
  std::shared_ptr<PostedTasks> kept = posted;
  @autoreleasepool {
    [[NSOperationQueue mainQueue] addOperationWithBlock:^{
      kept->drain();
    }];
  }
  return true;
}

bool CocoaRuntime::is_main_thread() const {
  return [NSThread isMainThread] ? true : false;
}

// stop: takes effect after the next event, so one is sent to wake the loop.
void CocoaRuntime::quit(int code) {
  exit_code_ = code;
  [NSApp stop:nil];
  NSEvent* wake = [NSEvent otherEventWithType:NSEventTypeApplicationDefined
                                     location:NSZeroPoint
                                modifierFlags:0
                                    timestamp:0
                                 windowNumber:0
                                      context:nil
                                      subtype:0
                                        data1:0
                                        data2:0];
  [NSApp postEvent:wake atStart:YES];
}

bool CocoaRuntime::has_window(std::string_view label) {
  return windows_.has(label);
}

std::expected<void, std::string> CocoaRuntime::show_window(std::string_view label) {
  return windows_.show(label);
}

std::expected<void, std::string> CocoaRuntime::focus_window(std::string_view label) {
  return windows_.focus(label);
}

std::expected<void, std::string> CocoaRuntime::navigate_window(std::string_view label,
                                                               const std::string& url,
                                                               AddressUse use) {
  return windows_.navigate(label, url, use);
}

std::expected<void, std::string> CocoaRuntime::create_window(const WindowSpec& wanted) {
  return windows_.add(wanted.label, [&]() -> WindowRegistry::Made {
    auto window =
        WebWindow::create(wanted, setup_, [this, label = wanted.label] { forget(label); });
    if (!window) return std::unexpected(window.error());
    (*window)->on_kept_open([this] { kept_open(); });
    return std::move(*window);
  });
}

// The window is gone for the program at once; the object is let go of after AppKit has
// finished closing it.
void CocoaRuntime::forget(const std::string& label) {
  auto removed = windows_.remove(label);
  if (!removed.window) return;
  closed_.push_back(std::move(removed.window));
  post([this] { closed_.clear(); });
  if (!removed.ends_quit) return;
  if (!std::exchange(terminate_pending_, false)) return quit(quit_code_);
  terminating();
  [NSApp replyToApplicationShouldTerminate:YES];
}

bool CocoaRuntime::should_terminate() {
  if (windows_.empty()) {
    terminating();
    return true;
  }
  if (terminate_pending_) return false;
  terminate_pending_ = true;
  request_quit(0);
  return false;
}

// A window the user kept open ends a Quit that waited for it; AppKit is told so (a log-out
// is then cancelled, as for any application whose user chose to keep their work).
void CocoaRuntime::kept_open() {
  if (std::exchange(terminate_pending_, false)) [NSApp replyToApplicationShouldTerminate:NO];
}

// The tray's Quit: every window closes as its close button would, its downloads and its page
// asked first, and the loop ends once they all have. AppKit's own ⌘Q goes through
// applicationShouldTerminate: and is not asked.
void CocoaRuntime::request_quit(int code) {
  if (windows_.empty()) return quit(code);
  quit_code_ = code;
  windows_.ask_all_to_close();
}

std::expected<void, std::string> CocoaRuntime::create_tray(TraySpec wanted) {
  auto tray = Tray::create(std::move(wanted), host_->handle());
  if (!tray) return std::unexpected(tray.error());
  trays_.push_back(std::move(*tray));
  return {};
}

// NSWorkspace answers on a queue of its own, possibly after the runtime is gone: the answer
// is handed to the main thread through the shared queue alone (dropped, and done with it,
// once the loop has ended), and the loop keeps running while the system starts the handler.
void CocoaRuntime::open_with_default_handler(const std::string& address, shell::Opened done) {
  auto waiting = std::make_shared<shell::Opened>(std::move(done));
  open_default(address, [posted = posted_, waiting](std::expected<void, std::string> opened) {
    post_to(posted,
            [waiting, opened = std::move(opened)]() mutable { (*waiting)(std::move(opened)); });
  });
}

// The deep-link plug-in announces the links of its schemes as its new-deep-links event.
void CocoaRuntime::opened_urls(const std::vector<std::string>& urls) {
  host_->open_urls(urls);
}

}  // namespace shell::cocoa
