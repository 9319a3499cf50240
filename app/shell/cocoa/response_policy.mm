// The navigation delegate's questions about responses: the main frame's document arrives only
// from a place the window may show; what the page marks as an attachment and what the engine
// cannot show become downloads, which the window's downloads take.
#include "navigation_delegate.hpp"

#import <WebKit/WKNavigationResponse.h>
#import <WebKit/WKWebView.h>

#include "downloads.hpp"
#include "navigation_cocoa.hpp"
#include "ns_text.hpp"
#include "shell/download_policy.hpp"

@implementation QVNavigationDelegate (ResponsePolicy)

// Main thread, once per response, before it is shown; the handler must be called once. The
// main frame's document from a place the window may not show is cancelled, whatever the
// navigation's question let through. What the page marks as an attachment and what the engine
// cannot show become downloads; the policy that does so exists from macOS 11.3 (before, the
// response is shown or dropped as WebKit decides).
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
  const bool download = shell::decide_response(facts) == shell::ResponseChoice::download;
  if (navigationResponse.isForMainFrame && controller != nullptr &&
      !controller->main_frame_response(shell::cocoa::std_text(response.URL.absoluteString),
                                       download)) {
    decisionHandler(WKNavigationResponsePolicyCancel);
    return;
  }
  if (@available(macOS 11.3, *)) {
    if (download) {
      decisionHandler(WKNavigationResponsePolicyDownload);
      return;
    }
  }
  decisionHandler(WKNavigationResponsePolicyAllow);
}

// After WKNavigationResponsePolicyDownload: the download is the window's from now on. Whether
// the user's gesture led to it is the latest navigation's to the response's address.
- (void)webView:(WKWebView*)webView
    navigationResponse:(WKNavigationResponse*)navigationResponse
     didBecomeDownload:(WKDownload*)download {
  (void)webView;
  const bool by_user = window_navigation != nullptr &&
                       window_navigation->by_user(
                           shell::cocoa::std_text(navigationResponse.response.URL.absoluteString));
  if (downloads != nullptr) downloads->adopt(download, by_user);
}

// After WKNavigationActionPolicyDownload, which the navigation-action policy answers for a
// link with `download` (shell::is_download_action of navigationAction.shouldPerformDownload).
- (void)webView:(WKWebView*)webView
     navigationAction:(WKNavigationAction*)navigationAction
    didBecomeDownload:(WKDownload*)download {
  (void)webView;
  if (downloads != nullptr)
    downloads->adopt(download, shell::cocoa::user_gesture_of(navigationAction));
}

@end
