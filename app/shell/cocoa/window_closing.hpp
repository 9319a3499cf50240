// The window's close path on macOS: the close button, ⌘W and the Window menu's Close ask
// windowShouldClose:, which this class answers through the neutral ClosePolicy.
#pragma once

#import <AppKit/AppKit.h>
#import <WebKit/WKWebView.h>

#include "downloads.hpp"
#include "objc_ptr.hpp"
#include "run_loop_timers.hpp"
#include "shell/close_policy.hpp"

namespace shell::cocoa {

// WKWebView has no public "try close" that runs the page's beforeunload with the engine's
// own question. The page is asked through the public evaluateJavaScript:completionHandler:
// instead: a BeforeUnloadEvent is dispatched to its window, and when a handler cancels it or
// sets a return value, the program shows the question as a sheet ("Leave this page?",
// "Leave" / "Stay"). The page's handlers so run once, when the user closes the window.
class CocoaWindowClosing : public ClosingWindow {
 public:
  // `kept`: the user chose to keep the window open (its downloads, or the page).
  CocoaWindowClosing(NSWindow* window, WKWebView* view, CocoaDownloads& downloads,
                     std::function<void()> kept);
  ~CocoaWindowClosing() override;
  CocoaWindowClosing(const CocoaWindowClosing&) = delete;
  CocoaWindowClosing& operator=(const CocoaWindowClosing&) = delete;

  // The window's delegate was asked whether it should close; it answers NO and this object
  // closes it once nothing stands in the way.
  void request() {
    if (alive_) policy_.requested();
  }
  // The window is closing: nothing reaches this object any more. It may be on the stack (it
  // closed the window), so its owner deletes it later.
  void detach();

  bool downloads_running() const override { return downloads_.running(); }
  void ask_about_downloads() override;
  void cancel_downloads() override { downloads_.cancel_all(); }
  bool ask_page() override;
  void close_now() override;
  void kept_open() override { kept_(); }
  TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fire) override {
    return timers_.start(delay, std::move(fire));
  }
  void cancel_timer(TimerId id) override { timers_.cancel(id); }

  // From the page's answer and the sheets (main thread).
  void page_answered(bool asks);
  void downloads_answered(bool keep) { policy_.downloads_answered(keep); }
  void leave_answered(bool leave);

 private:
  NSWindow* window_;  // the owner's, which outlives this object
  WKWebView* view_;
  CocoaDownloads& downloads_;
  std::function<void()> kept_;
  ObjcPtr<NSObject*> alive_;  // the page's answer and the sheets find this object through it
  RunLoopTimers timers_;
  ClosePolicy policy_{*this};  // gone before the timers it cancels
};

}  // namespace shell::cocoa
