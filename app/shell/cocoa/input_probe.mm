#include "input_probe.hpp"

#import <WebKit/WKContentWorld.h>

#include "assumed_appkit.h"
#include "assumed_webkit.h"

namespace shell::cocoa {

namespace {

constexpr NSEventMask kInput = NSEventMaskMouseMoved | NSEventMaskLeftMouseDown |
                               NSEventMaskRightMouseDown | NSEventMaskOtherMouseDown |
                               NSEventMaskKeyDown | NSEventMaskScrollWheel;

}  // namespace

// A local monitor sees the program's own events before they are dispatched and hands each
// on unchanged (+[NSEvent addLocalMonitorForEventsMatchingMask:handler:], macOS 10.6).
CocoaInputProbe::CocoaInputProbe(WKWebView* view, WindowController& controller)
    : view_(view), controller_(controller) {
  CocoaInputProbe* probe = this;
  monitor_ = [[NSEvent addLocalMonitorForEventsMatchingMask:kInput
                                                    handler:^NSEvent*(NSEvent* event) {
                                                      probe->given(event);
                                                      return event;
                                                    }] retain];
}

CocoaInputProbe::~CocoaInputProbe() {
  *alive_ = false;
  if (monitor_ != nil) {
    [NSEvent removeMonitor:monitor_];
    [monitor_ release];
  }
}

// Input for this web view only: its window's keys, and the pointer over the view.
void CocoaInputProbe::given(NSEvent* event) {
  if (event.window == nil || event.window != view_.window) return;
  if (event.type != NSEventTypeKeyDown) {
    NSPoint at = [view_ convertPoint:event.locationInWindow fromView:nil];
    if (!NSPointInRect(at, view_.bounds)) return;
  }
  ViewRecovery::ProbeId probe = controller_.input_given();
  if (probe == 0) return;
  std::shared_ptr<bool> alive = alive_;
  WindowController* controller = &controller_;
  if (@available(macOS 11.0, *)) {
    [view_ evaluateJavaScript:@"0"
                      inFrame:nil
               inContentWorld:[WKContentWorld worldWithName:@"quorvel-probe"]
            completionHandler:^(id result, NSError* error) {
              (void)result;
              (void)error;  // failed or not, the process answered
              if (*alive) controller->probe_answered(probe);
            }];
  }
}

}  // namespace shell::cocoa
