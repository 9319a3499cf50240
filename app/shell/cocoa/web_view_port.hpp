// What a window's controller asks of AppKit and WKWebView, carried out on one window and its
// web view.
#pragma once

#import <AppKit/AppKit.h>
#import <WebKit/WKWebView.h>

#include <functional>

#include "downloads.hpp"
#include "objc_ptr.hpp"
#include "run_loop_timers.hpp"
#include "shell/window_port.hpp"
#include "window_closing.hpp"

namespace shell::cocoa {

// WKWebView has no public signal for a web content process that stops answering and no
// public call that ends one, so the hang offer is never asked for here and the process is
// never ended by the program. Main thread only.
class CocoaWindowPort : public WindowPort {
 public:
  // `kept`: the user kept the window open (a Quit waiting for it is over).
  CocoaWindowPort(NSWindow* window, WKWebView* view, CocoaWindowClosing& closing,
                  CocoaDownloads& downloads, std::function<void()> kept);
  ~CocoaWindowPort() override;
  CocoaWindowPort(const CocoaWindowPort&) = delete;
  CocoaWindowPort& operator=(const CocoaWindowPort&) = delete;

  // The window is closing: no script's answer or timer reaches the controller any more.
  void detach();

  // Whether WKWebView can be asked to load `url` at all (NSURL reads it).
  static bool loadable(const std::string& url);
  bool can_load(const std::string& url) const override { return loadable(url); }
  void load(const std::string& url) override;
  void reload() override { [view_ reload]; }
  std::string address() const override;
  void show_document(const std::string& url, const std::string& document) override;
  bool is_loading() const override { return view_.loading ? true : false; }
  std::optional<std::string> history_address(int steps) const override;
  void go_in_history(int steps) override;
  void run_script(const std::string& world, const std::string& script,
                  std::function<void(bool)> answered) override;
  void offer_hang_choice(bool) override {}
  void end_web_process() override {}
  void reveal() override;
  bool downloads_running() const override { return downloads_.running(); }
  void ask_about_downloads() override { closing_.ask_about_downloads(); }
  void cancel_downloads() override { downloads_.cancel_all(); }
  bool ask_page() override { return closing_.ask_page(); }
  // close does not ask windowShouldClose: again; windowWillClose: follows, and the owner lets
  // go of the window after it.
  void close_now() override { [window_ close]; }
  void kept_open() override { kept_(); }
  TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fire) override {
    return timers_.start(delay, std::move(fire));
  }
  void cancel_timer(TimerId id) override { timers_.cancel(id); }
  Clock::time_point now() const override { return Clock::now(); }

 private:
  NSWindow* window_;  // the owner's, which outlives this object
  WKWebView* view_;   // likewise
  CocoaWindowClosing& closing_;
  CocoaDownloads& downloads_;
  std::function<void()> kept_;
  ObjcPtr<NSObject*> alive_;  // what a script's answer finds this object through
  RunLoopTimers timers_;
};

}  // namespace shell::cocoa
