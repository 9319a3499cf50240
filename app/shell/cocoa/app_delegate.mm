#include "app_delegate.hpp"

#include <string>
#include <vector>

#include "assumed_appkit.h"
#include "cocoa_runtime.hpp"
#include "ns_text.hpp"

@implementation QVAppDelegate

// Installed before launching finishes: the "get URL" event of a start by a link arrives
// between applicationWillFinishLaunching: and applicationDidFinishLaunching:, before the
// program's listeners exist; the deep-link plug-in keeps such links until it is ready.
- (void)applicationWillFinishLaunching:(NSNotification*)notification {
  (void)notification;
  // One window, no tabs: without this AppKit adds "Show Tab Bar" and the tab items to the
  // View and Window menus of every window that allows tabbing.
  NSWindow.allowsAutomaticWindowTabbing = NO;
  [[NSAppleEventManager sharedAppleEventManager] setEventHandler:self
                                                     andSelector:@selector(handleGetURLEvent:
                                                                              withReplyEvent:)
                                                   forEventClass:kInternetEventClass
                                                      andEventID:kAEGetURL];
}

- (void)applicationDidFinishLaunching:(NSNotification*)notification {
  (void)notification;
  if (runtime != nullptr) runtime->launched();
}

// Quit from the application menu, the Dock, a log-out or a restart. AppKit calls this on
// the main thread from terminate:; on "now" it posts applicationWillTerminate: and ends the
// process with exit(). With a window open, its downloads and its page are asked first:
// "later" leaves AppKit waiting (in a modal run-loop mode, where the sheets, the page's
// answer and the timers of the closing still run) for replyToApplicationShouldTerminate:,
// which the runtime sends once the windows have closed (after the shell's clean-up) or one
// was kept open.
- (NSApplicationTerminateReply)applicationShouldTerminate:(NSApplication*)sender {
  (void)sender;
  if (runtime == nullptr) return NSTerminateNow;
  return runtime->should_terminate() ? NSTerminateNow : NSTerminateLater;
}

// A click on the Dock icon (or opening the bundle again) while the application runs.
// With no visible window the program brings its window back as the tray's "Show" does,
// and AppKit is told to do nothing more; otherwise AppKit's own handling is enough.
- (BOOL)applicationShouldHandleReopen:(NSApplication*)sender hasVisibleWindows:(BOOL)flag {
  (void)sender;
  if (flag || runtime == nullptr) return YES;
  runtime->reopen();
  return NO;
}

// The window's state is restored only from securely coded archives (macOS 12 and later
// warn when an application does not say so).
- (BOOL)applicationSupportsSecureRestorableState:(NSApplication*)app {
  (void)app;
  return YES;
}

- (void)handleGetURLEvent:(NSAppleEventDescriptor*)event
           withReplyEvent:(NSAppleEventDescriptor*)replyEvent {
  (void)replyEvent;
  NSString* address = [[event paramDescriptorForKeyword:keyDirectObject] stringValue];
  if (address == nil || runtime == nullptr) return;
  runtime->opened_urls({shell::cocoa::std_text(address)});
}

@end
