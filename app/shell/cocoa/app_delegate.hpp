// The application's delegate: start-up, quitting and the "get URL" Apple Event.
#pragma once

#import <AppKit/AppKit.h>

namespace shell::cocoa {
class CocoaRuntime;
}

@interface QVAppDelegate : NSObject <NSApplicationDelegate> {
 @public
  shell::cocoa::CocoaRuntime* runtime;
}
- (void)handleGetURLEvent:(NSAppleEventDescriptor*)event
           withReplyEvent:(NSAppleEventDescriptor*)replyEvent;
@end
