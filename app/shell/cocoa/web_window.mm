#include "web_window.hpp"

#import <WebKit/WKContentWorld.h>
#import <WebKit/WKFrameInfo.h>
#import <WebKit/WKPreferences.h>
#import <WebKit/WKScriptMessage.h>
#import <WebKit/WKScriptMessageHandler.h>
#import <WebKit/WKUserContentController.h>
#import <WebKit/WKUserScript.h>
#import <WebKit/WKWebViewConfiguration.h>
#import <WebKit/WKWebpagePreferences.h>
#import <WebKit/WKWebsiteDataStore.h>

#include <cmath>

#include "assumed_appkit.h"
#include "assumed_webkit.h"
#include "ns_text.hpp"
#include "packaged_scheme.hpp"
#include "shell/paths.hpp"
#include "shell/print_relay.hpp"
#include "shell/window_placement.hpp"
#include "ui_delegate.hpp"

@interface QVWindowDelegate : NSObject <NSWindowDelegate> {
 @public
  shell::cocoa::WebWindow* owner;  // nullptr once the owner has let go
}
@end

@implementation QVWindowDelegate

// Main thread, for the close button, ⌘W and the Window menu's Close (not for close, which
// the program calls once nothing stands in the way). NO keeps the window; the closing asks
// its downloads and its page and closes it then.
- (BOOL)windowShouldClose:(NSWindow*)sender {
  (void)sender;
  if (owner == nullptr) return YES;
  owner->controller().request_close();
  return NO;
}

- (void)windowWillClose:(NSNotification*)notification {
  (void)notification;
  if (owner != nullptr) owner->closing();
}

// File › Print… (⌘P) goes to the first responder; a window passes actions no view of it
// takes on to its delegate.
- (void)printWebPage:(id)sender {
  (void)sender;
  if (owner != nullptr) owner->print();
}

// Edit › Find… (⌘F), Find Next (⌘G), Find Previous (⇧⌘G) and Use Selection for Find (⌘E),
// likewise.
- (void)findInWebPage:(id)sender {
  (void)sender;
  if (owner != nullptr) owner->find();
}

- (void)findNextInWebPage:(id)sender {
  (void)sender;
  if (owner != nullptr) owner->find_next(false);
}

- (void)findPreviousInWebPage:(id)sender {
  (void)sender;
  if (owner != nullptr) owner->find_next(true);
}

- (void)useSelectionForFindInWebPage:(id)sender {
  (void)sender;
  if (owner != nullptr) owner->use_selection_for_find();
}

// Help › Quorvel Help (⌘?), likewise: there is no help book, the service has the help.
- (void)openHelpPage:(id)sender {
  (void)sender;
  if (owner != nullptr) owner->open_help();
}

@end

// The page's window.print(), relayed by the print script (shell/print_relay.hpp) to the
// window's print sheet. WebKit calls this on the main thread.
@interface QVPrintRelay : NSObject <WKScriptMessageHandler> {
 @public
  shell::cocoa::WebWindow* owner;  // nullptr once the owner has let go
}
@end

@implementation QVPrintRelay

- (void)userContentController:(WKUserContentController*)userContentController
      didReceiveScriptMessage:(WKScriptMessage*)message {
  (void)userContentController;
  // The script is only in main frames; a frame that reaches the handler otherwise (a
  // same-origin child calling the parent's relay directly) is not the page's print.
  if (owner == nullptr || !message.frameInfo.isMainFrame) return;
  owner->print();
}

@end

namespace shell::cocoa {

namespace {

// WKWebView has no delegate method for the page's window.print() and prints nothing for it on
// macOS: the relay script (shell/print_relay.hpp) hands it to the window's print sheet.
ObjcPtr<QVPrintRelay*> install_print_relay(WKUserContentController* controller, WebWindow* owner) {
  WKUserScript* script =
      [[[WKUserScript alloc] initWithSource:@(kPrintRelayScript)
                              injectionTime:WKUserScriptInjectionTimeAtDocumentStart
                           forMainFrameOnly:YES
                             inContentWorld:WKContentWorld.pageWorld] autorelease];
  [controller addUserScript:script];
  auto relay = ObjcPtr<QVPrintRelay*>::adopt([[QVPrintRelay alloc] init]);
  relay.get()->owner = owner;
  [controller addScriptMessageHandler:relay.get()
                         contentWorld:WKContentWorld.pageWorld
                                 name:@(kPrintHandler)];
  return relay;
}

// Scripts on, no developer extras unless asked for, no windows opened by scripts; cookies
// and storage live in the system web view's default persistent store.
WKWebViewConfiguration* configuration_for(const CocoaViewSetup& setup) {
  WKWebViewConfiguration* configuration = [[[WKWebViewConfiguration alloc] init] autorelease];
  configuration.websiteDataStore = [WKWebsiteDataStore defaultDataStore];
  configuration.defaultWebpagePreferences.allowsContentJavaScript = YES;
  configuration.preferences.javaScriptCanOpenWindowsAutomatically = NO;
  use_packaged_scheme(configuration, setup.packaged_scheme, setup.scheme);
  return configuration;
}

NSWindowStyleMask style_for(const WindowSpec& wanted) {
  if (!wanted.decorations) return NSWindowStyleMaskBorderless;
  NSWindowStyleMask style =
      NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskMiniaturizable;
  if (wanted.resizable) style |= NSWindowStyleMaskResizable;
  return style;
}

NSSize size_of(const Size& size) {
  return NSMakeSize(size.width, size.height);
}

// The screen the window opens on (mainScreen: the one with the key window, or else with the
// menu bar) less its menu bar and Dock, in points; AppKit's y grows up from the bottom.
Rect visible_area() {
  NSScreen* screen = [NSScreen mainScreen];
  if (screen == nil) return {};
  NSRect visible = screen.visibleFrame;
  return {static_cast<int>(std::ceil(NSMinX(visible))),
          static_cast<int>(std::ceil(NSMinY(visible))),
          static_cast<int>(std::floor(NSWidth(visible))),
          static_cast<int>(std::floor(NSHeight(visible)))};
}

// What the window's frame (its title bar) adds to the content, for this window's style.
Size frame_extra(NSWindow* window) {
  NSRect content = NSMakeRect(0, 0, 1000, 1000);
  NSRect frame = [window frameRectForContentRect:content];
  return {static_cast<int>(std::ceil(NSWidth(frame) - NSWidth(content))),
          static_cast<int>(std::ceil(NSHeight(frame) - NSHeight(content)))};
}

// The first size fits between the menu bar and the Dock, title bar included, and the window
// sits in the middle of that area, every time the window is made again. Without a screen
// AppKit's center places it.
void apply_geometry(NSWindow* window, const WindowSpec& wanted) {
  window.title = ns_text(wanted.title);
  FirstPlacement placed = first_placement(wanted, visible_area(), frame_extra(window));
  [window setContentSize:size_of(placed.inner_size)];
  if (placed.min_inner_size) window.contentMinSize = size_of(*placed.min_inner_size);
  if (wanted.max_inner_size) window.contentMaxSize = size_of(*wanted.max_inner_size);
  if (!placed.frame) {
    [window center];
    return;
  }
  const Rect& frame = *placed.frame;
  [window setFrame:NSMakeRect(frame.x, frame.y, frame.width, frame.height) display:NO];
}

}  // namespace

WebWindow::WebWindow(const WebViewSetup& common, std::function<void()> on_closed)
    : on_closed_(std::move(on_closed)),
      open_outside_(common.open_outside),
      help_address_(common.origins.web_app + "/help") {}

std::expected<std::unique_ptr<WebWindow>, std::string> WebWindow::create(
    const WindowSpec& wanted, const CocoaViewSetup& setup, std::function<void()> on_closed) {
  const WebViewSetup& common = setup.common;
  // Nothing is made for a first page the web view could not be asked to load.
  const std::string& start = common.start_url(wanted.url);
  if (!CocoaWindowPort::loadable(start))
    return std::unexpected("not a URL the web view can load: " + start);
  std::unique_ptr<WebWindow> made(new WebWindow(common, std::move(on_closed)));
  WebWindow* raw = made.get();

  WKWebViewConfiguration* configuration = configuration_for(setup);
  made->endpoint_ = {common.allows, common.invoke, common.post, common.is_main_thread};
  made->bridge_ =
      install_bridge(configuration.userContentController, made->endpoint_, common.page_scripts);
  made->print_relay_ = install_print_relay(configuration.userContentController, raw);
  NSRect frame = NSMakeRect(0, 0, wanted.inner_size.width, wanted.inner_size.height);
  made->view_ = ObjcPtr<WKWebView*>::adopt([[WKWebView alloc] initWithFrame:frame
                                                              configuration:configuration]);
  WKWebView* view = made->view_.get();
  // The trackpad's two-finger swipe goes back and forward, through the same policy as the
  // View menu's Back and Forward.
  view.allowsBackForwardNavigationGestures = YES;
  if (wanted.hold_first_page.count() > 0) view.hidden = YES;
  if (wanted.devtools) {
    if (@available(macOS 13.3, *)) view.inspectable = YES;
  }
  made->window_ =
      ObjcPtr<NSWindow*>::adopt([[NSWindow alloc] initWithContentRect:frame
                                                            styleMask:style_for(wanted)
                                                              backing:NSBackingStoreBuffered
                                                                defer:NO]);
  NSWindow* window = made->window_.get();
  window.releasedWhenClosed = NO;  // this object holds it

  // The bar's rows (the downloads') sit above the web view, which keeps the rest.
  NSView* content = [[[NSView alloc] initWithFrame:frame] autorelease];
  content.autoresizesSubviews = YES;
  view.autoresizingMask = NSViewWidthSizable | NSViewHeightSizable;
  [content addSubview:view];
  window.contentView = content;
  made->bar_ = std::make_unique<CocoaBar>(content, view);
  made->closing_ = std::make_unique<CocoaWindowClosing>(window, view);
  made->port_ = std::make_unique<CocoaWindowPort>(window, view, *made->closing_, [raw] {
    if (raw->on_kept_open_) raw->on_kept_open_();
  });
  made->controller_ = std::make_unique<WindowController>(*made->port_, common, wanted);
  made->bar_->attach(&made->controller_->bar());
  made->downloads_ = std::make_unique<CocoaDownloads>(view, *made->controller_);
  made->port_->attach(*made->bar_, *made->downloads_);
  made->closing_->attach(*made->controller_);
  made->input_ = std::make_unique<CocoaInputProbe>(view, *made->controller_);
  made->navigation_ = std::make_unique<CocoaNavigation>(*made->controller_);
  made->navigation_delegate_ =
      ObjcPtr<QVNavigationDelegate*>::adopt([[QVNavigationDelegate alloc] init]);
  QVNavigationDelegate* delegate = made->navigation_delegate_.get();
  delegate->controller = made->controller_.get();
  delegate->window_navigation = made->navigation_.get();
  delegate->downloads = made->downloads_.get();
  view.navigationDelegate = delegate;  // a weak property: this object holds it
  std::optional<std::filesystem::path> data_dir;
  if (auto dir = app_data_dir(setup.identifier)) data_dir = *dir;
  made->permissions_ = std::make_unique<CocoaPermissions>(made->controller_->bar(),
                                                          common.origins.web_app, data_dir);
  made->permissions_->install_badge(configuration.userContentController);
  delegate->permissions = made->permissions_.get();
  made->scheme_links_ = std::make_unique<SchemeLinkOffer>(
      made->controller_->bar(), setup.own_schemes, scheme_application, common.open_outside);
  SchemeLinkOffer* links = made->scheme_links_.get();
  made->controller_->on_scheme_link([links](const std::string& address) { links->offer(address); });
  made->ui_delegate_ = ObjcPtr<QVUIDelegate*>::adopt([[QVUIDelegate alloc] init]);
  made->ui_delegate_.get()->navigation = made->navigation_.get();
  made->ui_delegate_.get()->permissions = made->permissions_.get();
  made->ui_delegate_.get()->dialogs = made->dialogs_;
  delegate->dialogs = made->dialogs_.get();
  view.UIDelegate = made->ui_delegate_.get();
  apply_geometry(window, wanted);
  made->delegate_ = ObjcPtr<QVWindowDelegate*>::adopt([[QVWindowDelegate alloc] init]);
  made->delegate_.get()->owner = raw;
  window.delegate = made->delegate_.get();

  if (auto started = made->controller_->start(); !started) return std::unexpected(started.error());
  if (wanted.visible) {
    if (wanted.focus)
      made->focus();
    else
      [window orderFront:nil];
  }
  return made;
}

WebWindow::~WebWindow() {
  *alive_ = false;
  detach();
  if (!closed_) [window_.get() close];
}

// Neither the page's messages, WebKit's delegate calls nor the window's notifications reach
// this object any more, and no question, script or timer of the port is left. The
// controller stays until this object goes: it may be what closed the window, deep in its
// own call.
void WebWindow::detach() {
  if (closing_) closing_->detach();
  if (port_) port_->detach();
  input_.reset();
  if (bar_) bar_->attach(nullptr);
  if (navigation_delegate_) {
    QVNavigationDelegate* delegate = navigation_delegate_.get();
    delegate->controller = nullptr;
    delegate->window_navigation = nullptr;
    delegate->downloads = nullptr;
    delegate->permissions = nullptr;
    delegate->dialogs = nullptr;
    if (view_.get().navigationDelegate == delegate) view_.get().navigationDelegate = nil;
  }
  if (ui_delegate_) ui_delegate_.get()->navigation = nullptr;
  if (ui_delegate_) ui_delegate_.get()->permissions = nullptr;
  if (ui_delegate_) ui_delegate_.get()->dialogs.reset();
  permissions_.reset();
  if (controller_) controller_->on_scheme_link(nullptr);
  scheme_links_.reset();
  if (delegate_) {
    delegate_.get()->owner = nullptr;
    window_.get().delegate = nil;
  }
  if (ui_delegate_) view_.get().UIDelegate = nil;
  if (bridge_) {
    remove_bridge(view_.get().configuration.userContentController, bridge_.get());
    bridge_.reset();
  }
  if (print_relay_) {
    print_relay_.get()->owner = nullptr;
    [view_.get().configuration.userContentController
        removeScriptMessageHandlerForName:@(kPrintHandler)
                             contentWorld:WKContentWorld.pageWorld];
    print_relay_.reset();
  }
}

void WebWindow::closing() {
  closed_ = true;
  detach();
  // The owner deletes this object; nothing may touch it afterwards.
  auto forget = std::move(on_closed_);
  if (forget) forget();
}

void WebWindow::show() {
  [window_.get() orderFront:nil];
}

// Since macOS 14 activation is cooperative: activateIgnoringOtherApps: is deprecated and no
// longer takes the front from the active application; activate asks for it, which the
// system grants when the user acted on this program (its status item, its Dock icon, a link
// another application handed over). A window in the Dock comes back first.
void WebWindow::focus() {
  NSWindow* window = window_.get();
  if ([window isMiniaturized]) [window deminiaturize:nil];
  if (@available(macOS 14.0, *)) {
    [NSApp activate];
  } else {
    [NSApp activateIgnoringOtherApps:YES];
  }
  [window makeKeyAndOrderFront:nil];
}

// The text to find, asked for in a sheet with a text field (as the page's prompt() is), whose
// field has the keyboard from the start; then found with WKWebView's
// findString:withConfiguration:completionHandler:, which selects the match and scrolls it
// into view. Find Next and Find Previous look for the same text again, either way, wrapping
// at the page's end.
void WebWindow::find() {
  NSAlert* alert = [[NSAlert alloc] init];
  alert.messageText = @"Find in page";
  [alert addButtonWithTitle:@"Find"];
  [alert addButtonWithTitle:@"Cancel"];
  NSTextField* field = [[[NSTextField alloc] initWithFrame:NSMakeRect(0, 0, 260, 24)] autorelease];
  field.stringValue = find_text_ ? find_text_.get() : @"";
  alert.accessoryView = field;
  NSWindow* panel = alert.window;
  panel.initialFirstResponder = field;
  // The sheet may end after this object is gone (the window closed under it).
  std::shared_ptr<bool> alive = alive_;
  WebWindow* window = this;
  [alert beginSheetModalForWindow:window_.get()
                completionHandler:^(NSModalResponse response) {
                  if (response == NSAlertFirstButtonReturn && *alive) {
                    window->find_text_ = ObjcPtr<NSString*>::adopt([field.stringValue copy]);
                    window->find_next(false);
                  }
                  [alert release];
                }];
}

void WebWindow::find_next(bool backwards) {
  if (!find_text_ || find_text_.get().length == 0) {
    NSBeep();  // nothing to look for yet, as in every Mac application
    return;
  }
  auto configuration = ObjcPtr<WKFindConfiguration*>::adopt([[WKFindConfiguration alloc] init]);
  configuration.get().backwards = backwards ? YES : NO;
  [view_.get() findString:find_text_.get()
        withConfiguration:configuration.get()
        completionHandler:^(WKFindResult* result) {
          (void)result;
        }];
}

// The page's selection becomes the text to find. It is read in WebKit's client world, where
// the DOM is the page's but no script of the page can stand in for getSelection.
void WebWindow::use_selection_for_find() {
  std::shared_ptr<bool> alive = alive_;
  WebWindow* window = this;
  [view_.get() evaluateJavaScript:@"window.getSelection().toString()"
                          inFrame:nil
                   inContentWorld:WKContentWorld.defaultClientWorld
                completionHandler:^(id result, NSError* error) {
                  if (!*alive || error != nil || ![result isKindOfClass:[NSString class]]) return;
                  NSString* selected = result;
                  if (selected.length == 0) return;
                  window->find_text_ = ObjcPtr<NSString*>::adopt([selected copy]);
                }];
}

// The service's help page, in the default browser through the same launch as any outside
// address the window hands over.
void WebWindow::open_help() {
  if (open_outside_) open_outside_(help_address_);
}

// WKWebView's print operation (macOS 11) run as a sheet on the window, so the rest of the
// program stays usable; AppKit ends the sheet by itself, and nothing waits for its outcome.
// File › Print… and the page's window.print() both come here. While one runs (its panel is the
// window's sheet, then the operation is the current one) another is refused: a page that
// calls print() in a loop gets one sheet.
void WebWindow::print() {
  NSWindow* window = window_.get();
  if (window.attachedSheet != nil || [NSPrintOperation currentOperation] != nil) return;
  NSPrintInfo* info = [NSPrintInfo sharedPrintInfo];
  NSPrintOperation* operation = [view_.get() printOperationWithPrintInfo:info];
  if (operation == nil) return;
  [operation runOperationModalForWindow:window
                               delegate:nil
                         didRunSelector:nullptr
                            contextInfo:nullptr];
}

}  // namespace shell::cocoa
