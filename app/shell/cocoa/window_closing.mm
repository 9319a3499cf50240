#include "window_closing.hpp"

#include "assumed_appkit.h"

// What the page's answer and the sheets hold on to: the closing while it exists.
@interface QVClosingLink : NSObject {
 @public
  shell::cocoa::CocoaWindowClosing* owner;  // nullptr once the closing has gone
}
@end

@implementation QVClosingLink
@end

namespace shell::cocoa {

namespace {

// True when the page would ask before it is left: a handler cancelled the event or gave it
// a text to show. Run in the page's own world, so the page's handlers see an ordinary event.
NSString* const kBeforeUnloadProbe =
    @"(() => {"
     "  const event = document.createEvent('BeforeUnloadEvent');"
     "  event.initEvent('beforeunload', false, true);"
     "  window.dispatchEvent(event);"
     "  return event.defaultPrevented || (typeof event.returnValue === 'string' &&"
     "                                    event.returnValue !== '');"
     "})()";

// An alert with its buttons; the caller releases it once its sheet has ended.
NSAlert* question(NSString* message, NSString* detail, NSString* first, NSString* second) {
  NSAlert* alert = [[NSAlert alloc] init];
  alert.messageText = message;
  alert.informativeText = detail;
  [alert addButtonWithTitle:first];
  [alert addButtonWithTitle:second];
  return alert;
}

}  // namespace

CocoaWindowClosing::CocoaWindowClosing(NSWindow* window, WKWebView* view)
    : window_(window), view_(view) {
  QVClosingLink* link = [[QVClosingLink alloc] init];
  link->owner = this;
  alive_ = ObjcPtr<NSObject*>::adopt(link);
}

CocoaWindowClosing::~CocoaWindowClosing() {
  detach();
}

void CocoaWindowClosing::detach() {
  controller_ = nullptr;
  if (!alive_) return;
  static_cast<QVClosingLink*>(alive_.get())->owner = nullptr;
  alive_.reset();
}

// Keeping the downloads is the first button, so Return keeps them.
void CocoaWindowClosing::ask_about_downloads() {
  NSAlert* alert = question(@"A download is still running", @"Closing the window cancels it.",
                            @"Keep Downloading", @"Cancel Download and Close");
  QVClosingLink* link = static_cast<QVClosingLink*>(alive_.get());
  [alert beginSheetModalForWindow:window_
                completionHandler:^(NSModalResponse response) {
                  if (link->owner != nullptr)
                    link->owner->downloads_answered(response == NSAlertFirstButtonReturn);
                }];
  [alert release];
}

// The handler runs on the main thread once the page has answered, possibly after this object
// has gone; it reaches it only through the link. A page that never answers is left to the
// policy's deadline.
bool CocoaWindowClosing::ask_page() {
  QVClosingLink* link = static_cast<QVClosingLink*>(alive_.get());
  [link retain];
  [view_ evaluateJavaScript:kBeforeUnloadProbe
          completionHandler:^(id result, NSError* error) {
            bool asks = error == nil && [result isKindOfClass:[NSNumber class]] &&
                        [(NSNumber*)result boolValue];
            if (link->owner != nullptr) link->owner->page_answered(asks);
            [link release];
          }];
  return true;
}

// The page's own answer, as the engine's question would give it on another platform.
void CocoaWindowClosing::page_answered(bool asks) {
  if (controller_ == nullptr) return;
  if (!asks) {
    controller_->page_allowed();
    return;
  }
  controller_->page_asks_user();
  NSAlert* alert =
      question(@"Leave this page?", @"Changes you made may not be saved.", @"Stay", @"Leave");
  QVClosingLink* link = static_cast<QVClosingLink*>(alive_.get());
  [alert beginSheetModalForWindow:window_
                completionHandler:^(NSModalResponse response) {
                  if (link->owner != nullptr)
                    link->owner->leave_answered(response == NSAlertSecondButtonReturn);
                }];
  [alert release];
}

void CocoaWindowClosing::downloads_answered(bool keep) {
  if (controller_ != nullptr) controller_->downloads_answered(keep);
}

// Staying is known here, where the program asks (WebKitGTK's own question does not say).
void CocoaWindowClosing::leave_answered(bool leave) {
  if (controller_ == nullptr) return;
  if (leave)
    controller_->page_allowed();
  else
    controller_->page_kept();
}

}  // namespace shell::cocoa
