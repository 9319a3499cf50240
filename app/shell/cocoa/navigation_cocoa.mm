#include "navigation_cocoa.hpp"

#import <WebKit/WKFrameInfo.h>
#import <WebKit/WKSecurityOrigin.h>

#include <string>
#include <utility>

#include "assumed_appkit.h"
#include "ns_text.hpp"
#include "objc_ptr.hpp"
#include "shell/download_policy.hpp"

namespace shell::cocoa {

namespace {

NavigationCause cause_of(WKNavigationType type) {
  switch (type) {
    case WKNavigationTypeLinkActivated:
      return NavigationCause::link;
    case WKNavigationTypeFormSubmitted:
      return NavigationCause::form;
    case WKNavigationTypeBackForward:
      return NavigationCause::back_forward;
    case WKNavigationTypeReload:
      return NavigationCause::reload;
    case WKNavigationTypeFormResubmitted:
      return NavigationCause::form_resubmit;
    default:
      return NavigationCause::other;
  }
}

// scheme://host[:port] of the frame's security origin; empty for one with no host (an opaque
// origin, which the policy treats as another site's).
std::string origin_of(WKFrameInfo* frame) {
  WKSecurityOrigin* origin = frame.securityOrigin;
  if (origin == nil || origin.host.length == 0) return {};
  std::string text = std_text(origin.protocol) + "://" + std_text(origin.host);
  if (origin.port != 0) text += ":" + std::to_string(origin.port);
  return text;
}

// WKNavigationAction names the target and the source frame; the user's gesture is guessed
// (user_gesture_of). Command held is the Mac's "open in a new window".
NavigationRequest request_of(WKNavigationAction* action) {
  NavigationRequest request;
  request.url = std_text(action.request.URL.absoluteString);
  request.cause = cause_of(action.navigationType);
  request.user_gesture = user_gesture_of(action);
  WKFrameInfo* target = action.targetFrame;
  request.frame = target == nil || target.mainFrame ? FrameTarget::main : FrameTarget::sub;
  // The frame whose page started it: a frame of another origin never moves the main frame.
  WKFrameInfo* source = action.sourceFrame;
  if (source != nil && !source.mainFrame) {
    request.source = FrameSource::frame;
    request.source_origin = origin_of(source);
  }
  request.new_window_keys = (action.modifierFlags & NSEventModifierFlagCommand) != 0;
  return request;
}

using ActionAnswer = void (^)(WKNavigationActionPolicy);

}  // namespace

bool user_gesture_of(WKNavigationAction* action) {
  NavigationCause cause = cause_of(action.navigationType);
  return cause == NavigationCause::link || cause == NavigationCause::form;
}

// A navigation without a target frame asks for a new window (target=_blank): WebKit asks the
// UI delegate for that window only after this answer, so the policy's new-window row decides
// here and the request is cancelled.
void CocoaNavigation::decide(WKNavigationAction* action, void (^answer)(WKNavigationActionPolicy)) {
  // A link with a download attribute is a download, not a place for the window: WebKit makes
  // it one only when asked to (it then hands it over in navigationAction:didBecomeDownload:).
  gestures_.seen(std_text(action.request.URL.absoluteString), user_gesture_of(action));
  if (@available(macOS 11.3, *)) {
    if (shell::is_download_action({.download_attribute = action.shouldPerformDownload == YES})) {
      answer(WKNavigationActionPolicyDownload);
      return;
    }
  }
  auto request = request_of(action);
  if (action.targetFrame == nil) {
    answer(WKNavigationActionPolicyCancel);
    controller_.new_window(request);
    return;
  }
  // The answer may come after this call, once a question the controller asked is answered.
  auto held = ObjcPtr<ActionAnswer>::adopt([answer copy]);
  controller_.navigation(std::move(request), [held](bool proceed) {
    held.get()(proceed ? WKNavigationActionPolicyAllow : WKNavigationActionPolicyCancel);
  });
}

// WebKit asks for a window only for a request the user made: with
// javaScriptCanOpenWindowsAutomatically off, a script's window.open without a click is
// refused before it gets here.
void CocoaNavigation::new_window(WKNavigationAction* action) {
  controller_.window_wanted(request_of(action));
}

}  // namespace shell::cocoa
