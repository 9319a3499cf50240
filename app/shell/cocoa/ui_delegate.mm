#include "ui_delegate.hpp"

#import <WebKit/WKFrameInfo.h>
#import <WebKit/WKSecurityOrigin.h>
#import <WebKit/WKWebView.h>

#include "assumed_appkit.h"
#include "navigation_cocoa.hpp"
#include "ns_text.hpp"
#include "permissions_cocoa.hpp"
#include "shell/dialog_policy.hpp"

#if !defined(GNUSTEP)
#import <WebKit/WKOpenPanelParameters.h>
#endif

namespace {

// WebKit asks that a dialog say which site it comes from; the packaged page is the program's
// own and needs no such line.
NSString* origin_line(WKFrameInfo* frame) {
  WKSecurityOrigin* origin = frame.securityOrigin;
  if (origin == nil) return @"";
  if (![origin.protocol isEqualToString:@"https"] && ![origin.protocol isEqualToString:@"http"])
    return @"";
  return [NSString stringWithFormat:@"From %@", origin.host];
}

// The asking frame's own origin, which its dialog is headed with: a frame's dialog names the
// frame, never the web app it sits in.
std::string frame_origin(WKFrameInfo* frame) {
  WKSecurityOrigin* origin = frame.securityOrigin;
  if (origin == nil || origin.host.length == 0) return {};
  std::string text =
      shell::cocoa::std_text(origin.protocol) + "://" + shell::cocoa::std_text(origin.host);
  if (origin.port != 0) text += ":" + std::to_string(origin.port);
  return text;
}

// An alert for a script dialog, as the window's dialog policy decided it; the caller
// releases it once its sheet has ended.
NSAlert* script_alert(NSString* message, WKFrameInfo* frame, BOOL with_cancel,
                      const shell::DialogDecision& decision) {
  NSAlert* alert = [[NSAlert alloc] init];
  alert.messageText = message != nil ? message : @"";
  alert.informativeText =
      decision.heading.empty() ? origin_line(frame) : shell::cocoa::ns_text(decision.heading);
  [alert addButtonWithTitle:@"OK"];
  if (with_cancel) [alert addButtonWithTitle:@"Cancel"];
  if (decision.offer_to_stop) {
    alert.showsSuppressionButton = YES;
    alert.suppressionButton.title = @"Don't allow more dialogs from this page";
  }
  return alert;
}

// What the policy says of a dialog the page asks for now; without a policy (the window let
// go of this delegate) nothing is shown.
shell::DialogDecision ask_policy(shell::DialogPolicy* dialogs, shell::DialogKind kind,
                                 WKFrameInfo* frame) {
  if (dialogs == nullptr) return {};
  return dialogs->asked({.kind = kind, .origin = frame_origin(frame), .scripted = true},
                        std::chrono::steady_clock::now());
}

// The sheet has ended: the policy hears it, with the user's "Don't allow more dialogs".
void tell_closed(shell::DialogPolicy* dialogs, shell::DialogKind kind, NSAlert* alert) {
  if (dialogs == nullptr) return;
  bool stop =
      alert.showsSuppressionButton && alert.suppressionButton.state == NSControlStateValueOn;
  dialogs->closed({.kind = kind, .origin = {}, .scripted = true}, stop,
                  std::chrono::steady_clock::now());
}

}  // namespace

@implementation QVUIDelegate

// A request for a new window that reached WebKit's own checks (window.open with the user's
// click; javaScriptCanOpenWindowsAutomatically is off): the window's policy hands a web,
// mailto: or tel: address to the default handler. No window is made for a page: nil cancels
// the navigation.
- (nullable WKWebView*)webView:(WKWebView*)webView
    createWebViewWithConfiguration:(WKWebViewConfiguration*)configuration
               forNavigationAction:(WKNavigationAction*)navigationAction
                    windowFeatures:(WKWindowFeatures*)windowFeatures {
  (void)webView;
  (void)configuration;
  (void)windowFeatures;
  if (navigation != nullptr) navigation->new_window(navigationAction);
  return nil;
}

// Each dialog is a sheet on the web view's window, so the rest of the program (tray, other
// windows) stays usable while the page waits. WebKit calls these on the main thread and
// requires its completion handler to be called exactly once; a web view without a window
// (closed meanwhile) is answered as if the user cancelled.
- (void)webView:(WKWebView*)webView
    runJavaScriptAlertPanelWithMessage:(NSString*)message
                      initiatedByFrame:(WKFrameInfo*)frame
                     completionHandler:(void (^)(void))completionHandler {
  NSWindow* window = webView.window;
  auto decision = ask_policy(dialogs.get(), shell::DialogKind::alert, frame);
  if (window == nil || !decision.show) {
    completionHandler();
    return;
  }
  NSAlert* alert = script_alert(message, frame, NO, decision);
  std::shared_ptr<shell::DialogPolicy> policy = dialogs;
  [alert beginSheetModalForWindow:window
                completionHandler:^(NSModalResponse response) {
                  (void)response;
                  tell_closed(policy.get(), shell::DialogKind::alert, alert);
                  [alert release];
                  completionHandler();
                }];
}

- (void)webView:(WKWebView*)webView
    runJavaScriptConfirmPanelWithMessage:(NSString*)message
                        initiatedByFrame:(WKFrameInfo*)frame
                       completionHandler:(void (^)(BOOL result))completionHandler {
  NSWindow* window = webView.window;
  auto decision = ask_policy(dialogs.get(), shell::DialogKind::confirm, frame);
  if (window == nil || !decision.show) {
    completionHandler(NO);
    return;
  }
  NSAlert* alert = script_alert(message, frame, YES, decision);
  std::shared_ptr<shell::DialogPolicy> policy = dialogs;
  [alert beginSheetModalForWindow:window
                completionHandler:^(NSModalResponse response) {
                  tell_closed(policy.get(), shell::DialogKind::confirm, alert);
                  [alert release];
                  completionHandler(response == NSAlertFirstButtonReturn);
                }];
}

- (void)webView:(WKWebView*)webView
    runJavaScriptTextInputPanelWithPrompt:(NSString*)prompt
                              defaultText:(nullable NSString*)defaultText
                         initiatedByFrame:(WKFrameInfo*)frame
                        completionHandler:(void (^)(NSString* _Nullable result))completionHandler {
  NSWindow* window = webView.window;
  auto decision = ask_policy(dialogs.get(), shell::DialogKind::prompt, frame);
  if (window == nil || !decision.show) {
    completionHandler(nil);
    return;
  }
  NSAlert* alert = script_alert(prompt, frame, YES, decision);
  std::shared_ptr<shell::DialogPolicy> policy = dialogs;
  NSTextField* field = [[[NSTextField alloc] initWithFrame:NSMakeRect(0, 0, 300, 24)] autorelease];
  field.stringValue = defaultText != nil ? defaultText : @"";
  alert.accessoryView = field;
  NSWindow* panel = alert.window;  // typing goes to the field at once
  panel.initialFirstResponder = field;
  [alert beginSheetModalForWindow:window
                completionHandler:^(NSModalResponse response) {
                  NSString* entered = response == NSAlertFirstButtonReturn
                                          ? [[field.stringValue copy] autorelease]
                                          : nil;
                  tell_closed(policy.get(), shell::DialogKind::prompt, alert);
                  [alert release];
                  completionHandler(entered);
                }];
}

// <input type=file>: files, or folders where the input asks for them (webkitdirectory),
// one or several as its "multiple" says. The chosen addresses, or nil when cancelled.
- (void)webView:(WKWebView*)webView
    runOpenPanelWithParameters:(WKOpenPanelParameters*)parameters
              initiatedByFrame:(WKFrameInfo*)frame
             completionHandler:(void (^)(NSArray<NSURL*>* _Nullable URLs))completionHandler {
  (void)frame;
  NSWindow* window = webView.window;
  if (window == nil) {
    completionHandler(nil);
    return;
  }
  NSOpenPanel* panel = [NSOpenPanel openPanel];
  panel.canChooseFiles = YES;
  panel.canChooseDirectories = parameters.allowsDirectories;
  panel.allowsMultipleSelection = parameters.allowsMultipleSelection;
  [panel beginSheetModalForWindow:window
                completionHandler:^(NSModalResponse response) {
                  completionHandler(response == NSModalResponseOK ? panel.URLs : nil);
                }];
}

// The page asks for the camera, the microphone or both (macOS 12; before it, WebKit asks in
// a prompt of its own). WebKit calls this on the main thread and waits for the decision
// handler, which must be called exactly once; the page goes on meanwhile. The window's
// policy decides who may ask and what is remembered; the question is a row of the bar.
- (void)webView:(WKWebView*)webView
    requestMediaCapturePermissionForOrigin:(WKSecurityOrigin*)origin
                          initiatedByFrame:(WKFrameInfo*)frame
                                      type:(WKMediaCaptureType)type
                           decisionHandler:(void (^)(WKPermissionDecision decision))decisionHandler
    API_AVAILABLE(macos(12.0)) {
  (void)type;  // the camera, the microphone or both: one question and one decision
  if (permissions == nullptr) {
    decisionHandler(WKPermissionDecisionDeny);
    return;
  }
  NSURL* shown = webView.URL;
  shell::PermissionRequest request{
      shell::PermissionKind::camera_microphone,
      shell::cocoa::origin_text(origin.protocol, origin.host, origin.port),
      shell::cocoa::origin_text(shown.scheme, shown.host, shown.port.integerValue),
      frame.isMainFrame ? shell::AskingFrame::main : shell::AskingFrame::sub};
  auto handler =
      shell::cocoa::ObjcPtr<void (^)(WKPermissionDecision)>::adopt([decisionHandler copy]);
  permissions->request(request, [handler](bool allowed) {
    handler.get()(allowed ? WKPermissionDecisionGrant : WKPermissionDecisionDeny);
  });
}

@end
