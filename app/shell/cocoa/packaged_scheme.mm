#include "packaged_scheme.hpp"

#import <WebKit/WKURLSchemeHandler.h>
#import <WebKit/WKURLSchemeTask.h>
#import <WebKit/WKWebView.h>

#include "ns_text.hpp"

@interface QVPackagedScheme : NSObject <WKURLSchemeHandler> {
 @public
  shell::RuntimeHost* host;
}
@end

@implementation QVPackagedScheme

// Answered at once: the page files are small and served from memory, so there is nothing
// to stop later.
- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask {
  (void)webView;
  using shell::cocoa::ns_text;
  NSURL* url = urlSchemeTask.request.URL;
  auto answer = host->serve_packaged(shell::cocoa::std_text(url.absoluteString));
  // The content type goes into the header map as well, so the page's fetch() sees it.
  NSDictionary* headers =
      [NSDictionary dictionaryWithObjectsAndKeys:ns_text(answer.content_type), @"Content-Type",
                                                 ns_text(host->config().packaged_origin.origin()),
                                                 @"Access-Control-Allow-Origin", nil];
  NSHTTPURLResponse* response = [[[NSHTTPURLResponse alloc] initWithURL:url
                                                             statusCode:200
                                                            HTTPVersion:@"HTTP/1.1"
                                                           headerFields:headers] autorelease];
  [urlSchemeTask didReceiveResponse:response];
  [urlSchemeTask didReceiveData:[NSData dataWithBytes:answer.body.data()
                                               length:answer.body.size()]];
  [urlSchemeTask didFinish];
}

- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)urlSchemeTask {
  (void)webView;
  (void)urlSchemeTask;
}

@end

namespace shell::cocoa {

std::expected<ObjcPtr<QVPackagedScheme*>, std::string> make_packaged_scheme(RuntimeHost& host) {
  const std::string& scheme = host.config().packaged_origin.scheme;
  if ([WKWebView handlesURLScheme:ns_text(scheme)])
    return std::unexpected("the packaged scheme " + scheme + " is one the web view handles itself");
  auto handler = ObjcPtr<QVPackagedScheme*>::adopt([[QVPackagedScheme alloc] init]);
  handler.get()->host = &host;
  return handler;
}

void use_packaged_scheme(WKWebViewConfiguration* configuration, QVPackagedScheme* handler,
                         const std::string& scheme) {
  [configuration setURLSchemeHandler:handler forURLScheme:ns_text(scheme)];
}

}  // namespace shell::cocoa
