// Where a web view's pages may take its window, on macOS: WebKit's navigation and new-window
// questions turned into calls on the window's controller, and its answers given to WebKit.
#pragma once

#import <WebKit/WKNavigationAction.h>
#import <WebKit/WKNavigationDelegate.h>
#import <WebKit/WKWebView.h>

#include <string>

#include "shell/navigation_gestures.hpp"
#include "shell/window_controller.hpp"

namespace shell::cocoa {

// WKNavigationAction has no public user-gesture flag on macOS: an activated link and a
// submitted form count as the user's, anything else (a script, a timer, a refresh) does not.
bool user_gesture_of(WKNavigationAction* action);

class CocoaNavigation {
 public:
  explicit CocoaNavigation(WindowController& controller) : controller_(controller) {}

  // webView:decidePolicyForNavigationAction:decisionHandler: answers through `answer`, once.
  void decide(WKNavigationAction* action, void (^answer)(WKNavigationActionPolicy));
  // webView:createWebViewWithConfiguration:forNavigationAction:windowFeatures: (which is then
  // answered nil: no window is ever made for a page).
  void new_window(WKNavigationAction* action);
  // Whether the latest navigation seen to `url`, of any frame, was the user's (see
  // user_gesture_of): WebKit tells a response that became a download only its address.
  bool by_user(const std::string& url) const { return gestures_.by_user(url); }

 private:
  WindowController& controller_;
  NavigationGestures gestures_;
};

}  // namespace shell::cocoa
