// Calls API newer than the bundle's minimum macOS without an @available check, on purpose:
// the cocoa gate must reject this file (see CMakeLists.txt), which shows that it weighs each
// call against the minimum. The guarded call beside it must pass.
#import <AppKit/AppKit.h>
#import <WebKit/WKWebView.h>

#include "assumed_appkit.h"

void bring_forward() {
  if (@available(macOS 14.0, *)) [NSApp activate];
}

void bring_forward_unguarded() {
  [NSApp activate];
}

// WKWebView's inspectable (macOS 13.3), as WebKit's own header annotates it.
void allow_inspection(WKWebView* view) {
  view.inspectable = YES;
}
