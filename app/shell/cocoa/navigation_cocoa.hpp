// Where a web view's pages may take its window, on macOS: WebKit's navigation and new-window
// questions turned into the window's NavigationPolicy, and its answers carried out.
#pragma once

#import <WebKit/WKNavigationAction.h>
#import <WebKit/WKNavigationDelegate.h>
#import <WebKit/WKWebView.h>

#include <functional>
#include <string>

#include "shell/navigation_policy.hpp"

namespace shell::cocoa {

class CocoaNavigation {
 public:
  CocoaNavigation(WKWebView* view, NavigationPolicy policy,
                  std::function<void(const std::string&)> open_outside);

  // The program loads `url` into the view; false when it is no URL the view can load.
  bool load(const std::string& url, AddressUse use = AddressUse::lasting);
  // The program is about to show a page of its own under `url` (it could not be reached).
  void expect(const std::string& url) { policy_.program_shows_own_page(url); }
  void committed(const std::string& url) {
    policy_.committed(url);
    if (on_commit_) on_commit_();
  }
  // Told after each commit of the main frame.
  void on_commit(std::function<void()> told) { on_commit_ = std::move(told); }
  std::string reload_address(const std::string& url) const { return policy_.reload_address(url); }

  // webView:decidePolicyForNavigationAction:decisionHandler: answers through `answer`, once;
  // a load the answer calls for follows it.
  void decide(WKNavigationAction* action, void (^answer)(WKNavigationActionPolicy));
  // webView:createWebViewWithConfiguration:forNavigationAction:windowFeatures: (which is then
  // answered nil: no window is ever made for a page).
  void new_window(WKNavigationAction* action);

 private:
  // Whether the navigation proceeds; hands what goes outside to the default handler.
  bool carry_out(const NavigationDecision& decision);

  WKWebView* view_;  // the window's, which outlives this object
  NavigationPolicy policy_;
  std::function<void()> on_commit_;
  std::function<void(const std::string&)> open_outside_;
};

}  // namespace shell::cocoa
