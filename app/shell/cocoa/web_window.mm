#include "web_window.hpp"

#import <WebKit/WKPreferences.h>
#import <WebKit/WKUserContentController.h>
#import <WebKit/WKWebViewConfiguration.h>
#import <WebKit/WKWebpagePreferences.h>
#import <WebKit/WKWebsiteDataStore.h>

#include "assumed_appkit.h"
#include "ns_text.hpp"
#include "packaged_scheme.hpp"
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

// Edit › Find… (⌘F) and Find Next (⌘G), likewise.
- (void)findInWebPage:(id)sender {
  (void)sender;
  if (owner != nullptr) owner->find();
}

- (void)findNextInWebPage:(id)sender {
  (void)sender;
  if (owner != nullptr) owner->find_next();
}

@end

namespace shell::cocoa {

namespace {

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

void apply_geometry(NSWindow* window, const WindowSpec& wanted) {
  window.title = ns_text(wanted.title);
  if (wanted.min_inner_size) window.contentMinSize = size_of(*wanted.min_inner_size);
  if (wanted.max_inner_size) window.contentMaxSize = size_of(*wanted.max_inner_size);
  // A window made at the content rectangle's origin would sit at the screen's bottom left,
  // partly under the Dock; center puts it in the middle, somewhat above (as AppKit places
  // new windows), every time the window is made again.
  [window center];
}

}  // namespace

WebWindow::WebWindow(std::function<void()> on_closed) : on_closed_(std::move(on_closed)) {}

std::expected<std::unique_ptr<WebWindow>, std::string> WebWindow::create(
    const WindowSpec& wanted, const CocoaViewSetup& setup, std::function<void()> on_closed) {
  const WebViewSetup& common = setup.common;
  // Nothing is made for a first page the web view could not be asked to load.
  const std::string& start = common.start_url(wanted.url);
  if (!CocoaWindowPort::loadable(start))
    return std::unexpected("not a URL the web view can load: " + start);
  std::unique_ptr<WebWindow> made(new WebWindow(std::move(on_closed)));
  WebWindow* raw = made.get();

  WKWebViewConfiguration* configuration = configuration_for(setup);
  made->endpoint_ = {common.allows, common.invoke, common.post, common.is_main_thread};
  made->bridge_ =
      install_bridge(configuration.userContentController, made->endpoint_, common.page_scripts);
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

  made->downloads_ = std::make_unique<CocoaDownloads>();
  made->closing_ = std::make_unique<CocoaWindowClosing>(window, view);
  made->port_ =
      std::make_unique<CocoaWindowPort>(window, view, *made->closing_, *made->downloads_, [raw] {
        if (raw->on_kept_open_) raw->on_kept_open_();
      });
  made->controller_ = std::make_unique<WindowController>(*made->port_, common, wanted);
  made->closing_->attach(*made->controller_);
  made->navigation_ = std::make_unique<CocoaNavigation>(*made->controller_);
  made->navigation_delegate_ =
      ObjcPtr<QVNavigationDelegate*>::adopt([[QVNavigationDelegate alloc] init]);
  QVNavigationDelegate* delegate = made->navigation_delegate_.get();
  delegate->controller = made->controller_.get();
  delegate->window_navigation = made->navigation_.get();
  delegate->downloads = made->downloads_.get();
  view.navigationDelegate = delegate;  // a weak property: this object holds it
  made->ui_delegate_ = ObjcPtr<QVUIDelegate*>::adopt([[QVUIDelegate alloc] init]);
  made->ui_delegate_.get()->navigation = made->navigation_.get();
  view.UIDelegate = made->ui_delegate_.get();

  // The downloads' rows sit above the web view, which keeps the rest of the window.
  NSView* content = [[[NSView alloc] initWithFrame:frame] autorelease];
  content.autoresizesSubviews = YES;
  view.autoresizingMask = NSViewWidthSizable | NSViewHeightSizable;
  [content addSubview:view];
  window.contentView = content;
  made->downloads_->attach_bar(content, view);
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
  if (navigation_delegate_) {
    QVNavigationDelegate* delegate = navigation_delegate_.get();
    delegate->controller = nullptr;
    delegate->window_navigation = nullptr;
    delegate->downloads = nullptr;
    if (view_.get().navigationDelegate == delegate) view_.get().navigationDelegate = nil;
  }
  if (ui_delegate_) ui_delegate_.get()->navigation = nullptr;
  if (delegate_) {
    delegate_.get()->owner = nullptr;
    window_.get().delegate = nil;
  }
  if (ui_delegate_) view_.get().UIDelegate = nil;
  if (bridge_) {
    remove_bridge(view_.get().configuration.userContentController, bridge_.get());
    bridge_.reset();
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

// WKWebView's print operation (macOS 11) run as a sheet on the window, so the rest of the
// program stays usable; AppKit ends the sheet by itself, and nothing waits for its outcome.
// The page's own window.print() has no public delegate method in WKWebView and prints
// nothing on macOS.
// The text to find, asked for in a sheet with a text field (as the page's prompt() is), then
// found with WKWebView's findString:withConfiguration:completionHandler: (macOS 11), which
// selects the match and scrolls it into view; Find Next looks for the same text again.
void WebWindow::find() {
  NSAlert* alert = [[NSAlert alloc] init];
  alert.messageText = @"Find in page";
  [alert addButtonWithTitle:@"Find"];
  [alert addButtonWithTitle:@"Cancel"];
  NSTextField* field = [[[NSTextField alloc] initWithFrame:NSMakeRect(0, 0, 260, 24)] autorelease];
  field.stringValue = find_text_ ? find_text_.get() : @"";
  alert.accessoryView = field;
  // The sheet may end after this object is gone (the window closed under it).
  std::shared_ptr<bool> alive = alive_;
  WebWindow* window = this;
  [alert beginSheetModalForWindow:window_.get()
                completionHandler:^(NSModalResponse response) {
                  if (response == NSAlertFirstButtonReturn && *alive) {
                    window->find_text_ = ObjcPtr<NSString*>::adopt([field.stringValue copy]);
                    window->find_next();
                  }
                  [alert release];
                }];
}

void WebWindow::find_next() {
  if (!find_text_ || find_text_.get().length == 0) return;
  if (@available(macOS 11.0, *)) {
    [view_.get() findString:find_text_.get()
          withConfiguration:nil
          completionHandler:^(WKFindResult* result) {
            (void)result;
          }];
  }
}

void WebWindow::print() {
  NSPrintInfo* info = [NSPrintInfo sharedPrintInfo];
  NSPrintOperation* operation = [view_.get() printOperationWithPrintInfo:info];
  if (operation == nil) return;
  [operation runOperationModalForWindow:window_.get()
                               delegate:nil
                         didRunSelector:nullptr
                            contextInfo:nullptr];
}

}  // namespace shell::cocoa
