// The questions of the window's close path on macOS, asked for its controller: the running
// downloads, and the page's beforeunload.
#pragma once

#import <AppKit/AppKit.h>
#import <WebKit/WKWebView.h>

#include "objc_ptr.hpp"
#include "shell/window_controller.hpp"

namespace shell::cocoa {

// WKWebView has no public "try close" that runs the page's beforeunload with the engine's
// own question. The page is asked through the public evaluateJavaScript:completionHandler:
// instead: a BeforeUnloadEvent is dispatched to its window, and when a handler cancels it or
// sets a return value, the program shows the question as a sheet ("Leave this page?",
// "Leave" / "Stay"). The page's handlers so run once, when the user closes the window.
class CocoaWindowClosing {
 public:
  CocoaWindowClosing(NSWindow* window, WKWebView* view);
  ~CocoaWindowClosing();
  CocoaWindowClosing(const CocoaWindowClosing&) = delete;
  CocoaWindowClosing& operator=(const CocoaWindowClosing&) = delete;

  // The controller that hears the answers.
  void attach(WindowController& controller) { controller_ = &controller; }
  // The window is closing: no answer reaches the controller any more.
  void detach();

  // The sheet asking to keep the running downloads or cancel them and close.
  void ask_about_downloads();
  // Asks the page; true (its answer comes later, or the controller's deadline passes).
  bool ask_page();

  // From the page's answer and the sheets (main thread).
  void page_answered(bool asks);
  void downloads_answered(bool keep);
  void leave_answered(bool leave);

 private:
  NSWindow* window_;  // the owner's, which outlives this object
  WKWebView* view_;
  WindowController* controller_ = nullptr;
  ObjcPtr<NSObject*> alive_;  // the page's answer and the sheets find this object through it
};

}  // namespace shell::cocoa
