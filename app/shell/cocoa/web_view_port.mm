#include "web_view_port.hpp"

#import <WebKit/WKContentWorld.h>

#include <memory>

#include "assumed_webkit.h"
#include "ns_text.hpp"

// What a script's answer holds on to: the port while it exists.
@interface QVPortLink : NSObject {
 @public
  shell::cocoa::CocoaWindowPort* owner;  // nullptr once the port has let go
}
@end

@implementation QVPortLink
@end

namespace shell::cocoa {

namespace {

NSURLRequest* request_for(const std::string& address) {
  NSURL* url = [NSURL URLWithString:ns_text(address)];
  return url != nil ? [NSURLRequest requestWithURL:url] : nil;
}

}  // namespace

CocoaWindowPort::CocoaWindowPort(NSWindow* window, WKWebView* view, CocoaWindowClosing& closing,
                                 CocoaDownloads& downloads, std::function<void()> kept)
    : window_(window),
      view_(view),
      closing_(closing),
      downloads_(downloads),
      kept_(std::move(kept)) {
  QVPortLink* link = [[QVPortLink alloc] init];
  link->owner = this;
  alive_ = ObjcPtr<NSObject*>::adopt(link);
}

CocoaWindowPort::~CocoaWindowPort() {
  detach();
}

void CocoaWindowPort::detach() {
  if (!alive_) return;
  static_cast<QVPortLink*>(alive_.get())->owner = nullptr;
  alive_.reset();
  timers_.clear();
}

bool CocoaWindowPort::loadable(const std::string& url) {
  return request_for(url) != nil;
}

void CocoaWindowPort::load(const std::string& url) {
  if (NSURLRequest* request = request_for(url)) [view_ loadRequest:request];
}

std::string CocoaWindowPort::address() const {
  return std_text(view_.URL.absoluteString);
}

// macOS 12 loads the document as the answer to a request for the address, so the web view
// shows that address and a reload asks for it again; before that the document is loaded
// with the address as its base.
void CocoaWindowPort::show_document(const std::string& url, const std::string& document) {
  NSURL* address = [NSURL URLWithString:ns_text(url)];
  if (address == nil) return;
  if (@available(macOS 12.0, *)) {
    [view_ loadSimulatedRequest:[NSURLRequest requestWithURL:address]
             responseHTMLString:ns_text(document)];
  } else {
    [view_ loadHTMLString:ns_text(document) baseURL:address];
  }
}

std::optional<std::string> CocoaWindowPort::history_address(int steps) const {
  WKBackForwardListItem* item = [view_.backForwardList itemAtIndex:steps];
  if (item == nil) return std::nullopt;
  return std_text(item.URL.absoluteString);
}

void CocoaWindowPort::go_in_history(int steps) {
  if (WKBackForwardListItem* item = [view_.backForwardList itemAtIndex:steps])
    [view_ goToBackForwardListItem:item];
}

// In the main frame (nil), in a world of the program's own or the page's; the answer comes
// on the main thread, possibly after this object has gone, which it reaches only through the
// link.
void CocoaWindowPort::run_script(const std::string& world, const std::string& script,
                                 std::function<void(bool)> answered) {
  QVPortLink* link = static_cast<QVPortLink*>(alive_.get());
  if (link == nil) return;
  WKContentWorld* in =
      world.empty() ? WKContentWorld.pageWorld : [WKContentWorld worldWithName:ns_text(world)];
  auto waiting = std::make_shared<std::function<void(bool)>>(std::move(answered));
  if (@available(macOS 11.0, *)) {
    [link retain];
    [view_ evaluateJavaScript:ns_text(script)
                      inFrame:nil
               inContentWorld:in
            completionHandler:^(id result, NSError* error) {
              bool yes = error == nil && [result isKindOfClass:[NSNumber class]] &&
                         [(NSNumber*)result boolValue];
              if (link->owner != nullptr) (*waiting)(yes);
              [link release];
            }];
  }
}

// A hidden view is not drawn and takes no events; shown, it takes the window's keyboard focus.
void CocoaWindowPort::reveal() {
  view_.hidden = NO;
  [view_.window makeFirstResponder:view_];
}

}  // namespace shell::cocoa
