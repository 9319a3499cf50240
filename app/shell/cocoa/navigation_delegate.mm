#include "navigation_delegate.hpp"

#import <WebKit/WKNavigationAction.h>
#import <WebKit/WKNavigationDelegate.h>
#import <WebKit/WKNavigationResponse.h>

#include "downloads.hpp"
#include "ns_text.hpp"
#include "shell/download_policy.hpp"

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
  shell::cocoa::CocoaDownloads* downloads;           // likewise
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

// Main thread, once per response, before it is shown; the handler must be called once. What
// the page marks as an attachment and what the engine cannot show become downloads; the
// policy that does so exists from macOS 11.3 (before, the response is shown or dropped as
// WebKit decides).
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationResponse:(WKNavigationResponse*)navigationResponse
                      decisionHandler:(void (^)(WKNavigationResponsePolicy))decisionHandler {
  (void)webView;
  shell::ResponseFacts facts;
  facts.engine_can_show = navigationResponse.canShowMIMEType ? true : false;
  NSURLResponse* response = navigationResponse.response;
  facts.local_document_in_main_frame =
      navigationResponse.isForMainFrame &&
      shell::is_local_document(shell::cocoa::std_text(response.URL.absoluteString));
  if ([response isKindOfClass:[NSHTTPURLResponse class]]) {
    NSString* disposition =
        [(NSHTTPURLResponse*)response valueForHTTPHeaderField:@"Content-Disposition"];
    if (disposition != nil) facts.content_disposition = shell::cocoa::std_text(disposition);
  }
  if (@available(macOS 11.3, *)) {
    if (shell::decide_response(facts) == shell::ResponseChoice::download) {
      decisionHandler(WKNavigationResponsePolicyDownload);
      return;
    }
  }
  decisionHandler(WKNavigationResponsePolicyAllow);
}

// After WKNavigationResponsePolicyDownload: the download is the window's from now on.
- (void)webView:(WKWebView*)webView
    navigationResponse:(WKNavigationResponse*)navigationResponse
     didBecomeDownload:(WKDownload*)download {
  (void)webView;
  (void)navigationResponse;
  if (downloads != nullptr) downloads->adopt(download);
}

// After WKNavigationActionPolicyDownload, which the navigation-action policy answers for a
// link with `download` (shell::is_download_action of navigationAction.shouldPerformDownload).
- (void)webView:(WKWebView*)webView
     navigationAction:(WKNavigationAction*)navigationAction
    didBecomeDownload:(WKDownload*)download {
  (void)webView;
  (void)navigationAction;
  if (downloads != nullptr) downloads->adopt(download);
}

// WebKit leaves the view blank until it is told to load something. WKWebView offers no way
// to end its web content process, so every end it reports was not asked for.
- (void)webViewWebContentProcessDidTerminate:(WKWebView*)webView {
  (void)webView;
  if (owner != nullptr) owner->policy().web_process_ended(false);
}

@end

namespace shell::cocoa {

CocoaViewRecovery::CocoaViewRecovery(WKWebView* view, RecoveryPages pages, std::string start_url,
                                     std::chrono::milliseconds hold)
    : view_(view) {
  policy_.emplace(*this, std::move(pages), std::move(start_url), hold);
  delegate_ = ObjcPtr<QVNavigationDelegate*>::adopt([[QVNavigationDelegate alloc] init]);
  delegate_.get()->owner = this;
  delegate_.get()->downloads = nullptr;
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
  timers_.clear();
  delegate_.get()->window_navigation = nullptr;
  delegate_.get()->owner = nullptr;
  delegate_.get()->downloads = nullptr;
  if (view_.navigationDelegate == delegate_.get()) view_.navigationDelegate = nil;
}

void CocoaViewRecovery::set_downloads(CocoaDownloads* downloads) {
  delegate_.get()->downloads = downloads;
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

}  // namespace shell::cocoa
