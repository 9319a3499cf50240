// The web view's UI delegate: the page's script dialogs (alert, confirm, prompt) as sheets
// on its window, the file chooser of <input type=file> as an open panel, and requests for
// new windows. Without one WKWebView answers every dialog at once (alert dismissed, confirm
// false, prompt null) and cancels every file chooser.
#pragma once

#import <AppKit/AppKit.h>
#import <WebKit/WKUIDelegate.h>

namespace shell::cocoa {
class CocoaNavigation;
}

@interface QVUIDelegate : NSObject <WKUIDelegate> {
 @public
  shell::cocoa::CocoaNavigation* navigation;  // the window's; nullptr once it has let go
}
@end
