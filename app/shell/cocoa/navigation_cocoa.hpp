// Where a web view's pages may take its window, on macOS: WebKit's navigation and new-window
// questions turned into calls on the window's controller, and its answers given to WebKit.
#pragma once

#import <WebKit/WKNavigationAction.h>
#import <WebKit/WKNavigationDelegate.h>
#import <WebKit/WKWebView.h>

#include "shell/window_controller.hpp"

namespace shell::cocoa {

class CocoaNavigation {
 public:
  explicit CocoaNavigation(WindowController& controller) : controller_(controller) {}

  // webView:decidePolicyForNavigationAction:decisionHandler: answers through `answer`, once.
  void decide(WKNavigationAction* action, void (^answer)(WKNavigationActionPolicy));
  // webView:createWebViewWithConfiguration:forNavigationAction:windowFeatures: (which is then
  // answered nil: no window is ever made for a page).
  void new_window(WKNavigationAction* action);

 private:
  WindowController& controller_;
};

}  // namespace shell::cocoa
