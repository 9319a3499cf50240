// The web view's navigation delegate: WebKit's questions about navigations and its reports of
// the main frame's loads and of the end of the web content process go to the window's
// controller (navigation_delegate.mm); its questions about responses, and the downloads they
// become, to the window's downloads (response_policy.mm).
#pragma once

#import <WebKit/WKNavigationDelegate.h>

#include "shell/window_controller.hpp"

namespace shell {
class DialogPolicy;
}  // namespace shell

namespace shell::cocoa {
class CocoaDownloads;
class CocoaNavigation;
class CocoaPermissions;
}  // namespace shell::cocoa

// The web view's navigationDelegate property is weak: the window holds the delegate. Each
// pointer is the window's and is set to nullptr once the window lets go of it.
@interface QVNavigationDelegate : NSObject <WKNavigationDelegate> {
 @public
  shell::WindowController* controller;
  shell::cocoa::CocoaNavigation* window_navigation;
  shell::cocoa::CocoaDownloads* downloads;
  shell::cocoa::CocoaPermissions* permissions;  // told of each commit
  shell::DialogPolicy* dialogs;                 // likewise: a new page asks afresh
}
@end
