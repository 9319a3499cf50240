#include "app_delegate.hpp"

#include <string>
#include <vector>

#include "assumed_appkit.h"
#include "cocoa_runtime.hpp"
#include "ns_text.hpp"

@implementation QVAppDelegate

// Installed before launching finishes, so a link that starts the program is delivered as
// well as the links that reach it later.
- (void)applicationWillFinishLaunching:(NSNotification*)notification {
  (void)notification;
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

// Quit from the application menu, the Dock or the system ends the loop like an exit
// request, so the shell's clean-up runs before the process ends. "Later" rather than
// "cancel": the process ends right after, and a logout must not count it as refusing.
- (NSApplicationTerminateReply)applicationShouldTerminate:(NSApplication*)sender {
  (void)sender;
  if (runtime == nullptr) return NSTerminateNow;
  runtime->quit(0);
  return NSTerminateLater;
}

- (void)handleGetURLEvent:(NSAppleEventDescriptor*)event
           withReplyEvent:(NSAppleEventDescriptor*)replyEvent {
  (void)replyEvent;
  NSString* address = [[event paramDescriptorForKeyword:keyDirectObject] stringValue];
  if (address == nil || runtime == nullptr) return;
  runtime->opened_urls({shell::cocoa::std_text(address)});
}

@end
