#include "navigation_delegate.hpp"

#import <WebKit/WKNavigationDelegate.h>

#include "ns_text.hpp"

namespace {

// Legacy WebKit's error domain, which WKWebView still uses for a load a policy decision
// (a download, say) interrupted; WebKitErrorFrameLoadInterruptedByPolicyChange.
NSString* const kWebKitErrorDomain = @"WebKitErrorDomain";
constexpr NSInteger kFrameLoadInterruptedByPolicyChange = 102;
constexpr NSInteger kCannotShowURL = 101;
// NSURLErrorAppTransportSecurityRequiresSecureConnection (macOS 10.11), by its value: the
// compile check's stand-in Foundation does not have it.
constexpr NSInteger kAppTransportSecurityRequiresSecureConnection = -1022;

// What a failed navigation calls for; no reason for one stopped or replaced on purpose.
std::optional<shell::LoadFailure> reason_for(NSError* error) {
  using shell::LoadFailure;
  if ([error.domain isEqualToString:kWebKitErrorDomain]) {
    if (error.code == kFrameLoadInterruptedByPolicyChange || error.code == kCannotShowURL)
      return std::nullopt;
    return LoadFailure::network;
  }
  if (![error.domain isEqualToString:NSURLErrorDomain]) return LoadFailure::network;
  switch (error.code) {
    case NSURLErrorCancelled:
    // Refused by the platform's rules, not by the network: App Transport Security refuses a
    // plain-http load, and an address of a scheme nothing loads stays refused. Loading it
    // again would never help, so it is not taken for an unreachable page.
    case kAppTransportSecurityRequiresSecureConnection:
    case NSURLErrorUnsupportedURL:
      return std::nullopt;
    case NSURLErrorNotConnectedToInternet:
      return LoadFailure::offline;
    case NSURLErrorCannotFindHost:
    case NSURLErrorDNSLookupFailed:
      return LoadFailure::unresolved;
    case NSURLErrorCannotConnectToHost:
      return LoadFailure::refused;
    case NSURLErrorNetworkConnectionLost:
      return LoadFailure::reset;
    case NSURLErrorTimedOut:
      return LoadFailure::timed_out;
    case NSURLErrorServerCertificateHasBadDate:
    case NSURLErrorServerCertificateUntrusted:
    case NSURLErrorServerCertificateHasUnknownRoot:
    case NSURLErrorServerCertificateNotYetValid:
      return LoadFailure::certificate;
    default:
      return LoadFailure::network;
  }
}

// The address that failed, as the error names it; the web view's own otherwise.
std::string failed_address(WKWebView* view, NSError* error) {
  id named = [error.userInfo objectForKey:NSURLErrorFailingURLStringErrorKey];
  if ([named isKindOfClass:[NSString class]]) return shell::cocoa::std_text(named);
  id url = [error.userInfo objectForKey:NSURLErrorFailingURLErrorKey];
  if ([url isKindOfClass:[NSURL class]]) return shell::cocoa::std_text([url absoluteString]);
  return shell::cocoa::std_text(view.URL.absoluteString);
}

}  // namespace

@interface QVNavigationDelegate : NSObject <WKNavigationDelegate> {
 @public
  shell::cocoa::CocoaViewRecovery* owner;            // nullptr once the owner has let go
  shell::cocoa::CocoaNavigation* window_navigation;  // likewise
}
@end

@implementation QVNavigationDelegate

// Asked before every navigation of every frame, a server's redirect included; the handler
// must be called exactly once. Unimplemented, WebKit allows every navigation.
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)navigationAction
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler {
  (void)webView;
  if (window_navigation == nullptr) {
    decisionHandler(WKNavigationActionPolicyAllow);
    return;
  }
  window_navigation->decide(navigationAction, decisionHandler);
}

// Sent for every main-frame navigation as it begins, a page the recovery shows included.
- (void)webView:(WKWebView*)webView didStartProvisionalNavigation:(WKNavigation*)navigation {
  (void)webView;
  (void)navigation;
  if (owner != nullptr) owner->policy().load_started();
}

- (void)webView:(WKWebView*)webView didCommitNavigation:(WKNavigation*)navigation {
  (void)navigation;
  auto address = shell::cocoa::std_text(webView.URL.absoluteString);
  if (window_navigation != nullptr) window_navigation->committed(address);
  if (owner != nullptr) owner->policy().committed(address);
}

// A load that failed before anything of it was shown.
- (void)webView:(WKWebView*)webView
    didFailProvisionalNavigation:(WKNavigation*)navigation
                       withError:(NSError*)error {
  (void)navigation;
  if (owner != nullptr)
    owner->policy().load_failed(failed_address(webView, error), reason_for(error));
}

// A load that failed after it had committed (the connection dropped while the page arrived).
- (void)webView:(WKWebView*)webView
    didFailNavigation:(WKNavigation*)navigation
            withError:(NSError*)error {
  (void)navigation;
  if (owner != nullptr)
    owner->policy().load_failed(failed_address(webView, error), reason_for(error));
}

// WebKit leaves the view blank until it is told to load something. WKWebView offers no way
// to end its web content process, so every end it reports was not asked for.
- (void)webViewWebContentProcessDidTerminate:(WKWebView*)webView {
  (void)webView;
  if (owner != nullptr) owner->policy().web_process_ended(false);
}

@end

// Calls back its owner's timer; the timer retains it, the owner invalidates the timer.
@interface QVRecoveryTimerTarget : NSObject {
 @public
  shell::cocoa::CocoaViewRecovery* owner;
  shell::RecoveredView::TimerId timer_id;
}
- (void)fire:(NSTimer*)timer;
@end

@implementation QVRecoveryTimerTarget

- (void)fire:(NSTimer*)timer {
  (void)timer;
  if (owner != nullptr) owner->fired(timer_id);
}

@end

namespace shell::cocoa {

CocoaViewRecovery::CocoaViewRecovery(WKWebView* view, RecoveryPages pages, std::string start_url,
                                     std::chrono::milliseconds hold)
    : view_(view) {
  policy_.emplace(*this, std::move(pages), std::move(start_url), hold);
  delegate_ = ObjcPtr<QVNavigationDelegate*>::adopt([[QVNavigationDelegate alloc] init]);
  delegate_.get()->owner = this;
  view_.navigationDelegate = delegate_.get();  // a weak property: this object holds it
}

void CocoaViewRecovery::attach(CocoaNavigation& navigation) {
  navigation_ = &navigation;
  delegate_.get()->window_navigation = &navigation;
  policy_->renew_addresses_with(
      [&navigation](const std::string& url) { return navigation.reload_address(url); });
}

CocoaViewRecovery::~CocoaViewRecovery() {
  policy_.reset();
  delegate_.get()->window_navigation = nullptr;
  for (auto& [id, pending] : timers_) [pending.timer.get() invalidate];
  delegate_.get()->owner = nullptr;
  if (view_.navigationDelegate == delegate_.get()) view_.navigationDelegate = nil;
}

// A hidden view is not drawn and takes no events; shown, it takes the window's keyboard focus.
void CocoaViewRecovery::reveal() {
  view_.hidden = NO;
  [view_.window makeFirstResponder:view_];
}

// The view's own reload where it shows that address, which keeps the history entry; a new
// load otherwise (what was loading when the process ended never committed).
void CocoaViewRecovery::reload(const std::string& url) {
  if (std_text(view_.URL.absoluteString) == url) {
    [view_ reload];
    return;
  }
  if (navigation_ != nullptr) {
    navigation_->load(url);
    return;
  }
  NSURL* address = [NSURL URLWithString:ns_text(url)];
  if (address != nil) [view_ loadRequest:[NSURLRequest requestWithURL:address]];
}

// macOS 12 loads the document as the answer to a request for the address, so the web view
// shows that address and a reload asks for it again; before that the document is loaded
// with the address as its base.
void CocoaViewRecovery::show_document(const std::string& url, const std::string& document) {
  NSURL* address = [NSURL URLWithString:ns_text(url)];
  if (address == nil) return;
  if (navigation_ != nullptr) navigation_->expect(url);
  if (@available(macOS 12.0, *)) {
    [view_ loadSimulatedRequest:[NSURLRequest requestWithURL:address]
             responseHTMLString:ns_text(document)];
  } else {
    [view_ loadHTMLString:ns_text(document) baseURL:address];
  }
}

bool CocoaViewRecovery::is_loading() const {
  return view_.loading ? true : false;
}

// In the common modes, so a timer also fires while a window is being resized or a menu is
// open.
RecoveredView::TimerId CocoaViewRecovery::start_timer(std::chrono::milliseconds delay,
                                                      std::function<void()> fire) {
  // Not called `id`, which would hide Objective-C's type of that name (and so `nil`).
  TimerId number = next_timer_++;
  QVRecoveryTimerTarget* target = [[[QVRecoveryTimerTarget alloc] init] autorelease];
  target->owner = this;
  target->timer_id = number;
  NSTimeInterval seconds = static_cast<double>(delay.count()) / 1000.0;
  NSTimer* timer = [NSTimer timerWithTimeInterval:seconds
                                           target:target
                                         selector:@selector(fire:)
                                         userInfo:nil
                                          repeats:NO];
  [[NSRunLoop mainRunLoop] addTimer:timer forMode:NSRunLoopCommonModes];
  timers_.emplace(number, Pending{ObjcPtr<NSTimer*>::share(timer), std::move(fire)});
  return number;
}

void CocoaViewRecovery::cancel_timer(TimerId id) {
  auto found = timers_.find(id);
  if (found == timers_.end()) return;
  [found->second.timer.get() invalidate];
  timers_.erase(found);
}

void CocoaViewRecovery::fired(TimerId id) {
  auto found = timers_.find(id);
  if (found == timers_.end()) return;
  auto fire = std::move(found->second.fire);
  timers_.erase(found);
  fire();
}

}  // namespace shell::cocoa
