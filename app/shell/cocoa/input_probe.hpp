// The user's input to a window's web view, told to its controller, and the probes the
// controller asks for carried out: a trivial script in a world of the program's own, which
// the web content process answers as soon as its main thread is free and not while a page's
// script keeps it busy. WKWebView says nothing of its process not answering, so this is how
// a page that hangs gets the offer to wait or reload.
#pragma once

#import <AppKit/AppKit.h>
#import <WebKit/WKWebView.h>

#include <memory>

#include "shell/window_controller.hpp"

namespace shell::cocoa {

class CocoaInputProbe {
 public:
  // `controller` outlives this object.
  CocoaInputProbe(WKWebView* view, WindowController& controller);
  ~CocoaInputProbe();
  CocoaInputProbe(const CocoaInputProbe&) = delete;
  CocoaInputProbe& operator=(const CocoaInputProbe&) = delete;

 private:
  void given(NSEvent* event);

  WKWebView* view_;
  WindowController& controller_;
  id monitor_ = nil;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // late answers find no one
};

}  // namespace shell::cocoa
