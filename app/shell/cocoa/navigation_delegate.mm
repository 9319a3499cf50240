#include "navigation_delegate.hpp"

#include "permissions_cocoa.hpp"
#include "shell/dialog_policy.hpp"

#import <WebKit/WKNavigationAction.h>
#import <WebKit/WKNavigationDelegate.h>
#import <WebKit/WKWebView.h>

#include <optional>
#include <string>

#include "navigation_cocoa.hpp"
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
  if (controller != nullptr) controller->load_started();
}

- (void)webView:(WKWebView*)webView didCommitNavigation:(WKNavigation*)navigation {
  (void)navigation;
  if (controller != nullptr)
    controller->committed(shell::cocoa::std_text(webView.URL.absoluteString));
  // Questions the page left on screen are refused with it.
  if (permissions != nullptr) permissions->navigated();
  if (dialogs != nullptr) dialogs->page_loaded();
}

// A load that failed before anything of it was shown.
- (void)webView:(WKWebView*)webView
    didFailProvisionalNavigation:(WKNavigation*)navigation
                       withError:(NSError*)error {
  (void)navigation;
  if (controller != nullptr)
    controller->load_failed(failed_address(webView, error), reason_for(error));
}

// A load that failed after it had committed (the connection dropped while the page arrived).
- (void)webView:(WKWebView*)webView
    didFailNavigation:(WKNavigation*)navigation
            withError:(NSError*)error {
  (void)navigation;
  if (controller != nullptr)
    controller->load_failed(failed_address(webView, error), reason_for(error));
}

// WebKit leaves the view blank until it is told to load something. WKWebView offers no way
// to end its web content process, so every end it reports was not asked for.
- (void)webViewWebContentProcessDidTerminate:(WKWebView*)webView {
  (void)webView;
  if (controller != nullptr) controller->web_process_ended(false);
}

@end
