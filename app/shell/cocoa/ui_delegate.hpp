// The web view's UI delegate: the page's script dialogs (alert, confirm, prompt) as sheets
// on its window, as the window's dialog policy lets them, the file chooser of <input type=file> as
// an open panel, requests for new windows, and the page's requests for the camera and microphone
// (through the window's permission policy). Without one WKWebView answers every dialog at once
// (alert dismissed, confirm false, prompt null) and cancels every file chooser.
#pragma once

#import <AppKit/AppKit.h>
#import <WebKit/WKUIDelegate.h>

#include <memory>

namespace shell {
class DialogPolicy;
}  // namespace shell

namespace shell::cocoa {
class CocoaNavigation;
class CocoaPermissions;
}  // namespace shell::cocoa

@interface QVUIDelegate : NSObject <WKUIDelegate> {
 @public
  shell::cocoa::CocoaNavigation* navigation;    // the window's; nullptr once it has let go
  shell::cocoa::CocoaPermissions* permissions;  // likewise
  // The window's page dialogs, shared with the sheets still open when the window goes.
  std::shared_ptr<shell::DialogPolicy> dialogs;
}
@end
