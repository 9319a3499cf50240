// One NSWindow whose content is one WKWebView.
#pragma once

#import <AppKit/AppKit.h>
#import <WebKit/WKWebView.h>

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "bar_cocoa.hpp"
#include "bridge.hpp"
#include "downloads.hpp"
#include "input_probe.hpp"
#include "navigation_cocoa.hpp"
#include "navigation_delegate.hpp"
#include "objc_ptr.hpp"
#include "permissions_cocoa.hpp"
#include "shell/dialog_policy.hpp"
#include "shell/scheme_link.hpp"
#include "shell/types.hpp"
#include "shell/web_view_setup.hpp"
#include "shell/window_controller.hpp"
#include "shell/window_registry.hpp"
#include "web_view_port.hpp"
#include "window_closing.hpp"

@class QVPackagedScheme;
@class QVPrintRelay;
@class QVUIDelegate;
@class QVWindowDelegate;

namespace shell::cocoa {

// What every web view of the program shares: the neutral setup and the packaged scheme.
struct CocoaViewSetup {
  QVPackagedScheme* packaged_scheme = nil;
  std::string scheme;  // the packaged scheme
  WebViewSetup common;
  std::string identifier;  // names the data directory, where the permission decisions live
  std::vector<std::string> own_schemes;  // never handed to another program
};

// AppKit owns nothing here: the window is held by this object, with the port that carries
// out what its controller asks and the delegates that translate WebKit's and AppKit's
// events. When the user asks the window to close, its running downloads and its page are
// asked first; once it closes, on_closed tells the owner to let go of it.
class WebWindow : public PlatformWindow {
 public:
  static std::expected<std::unique_ptr<WebWindow>, std::string> create(
      const WindowSpec& wanted, const CocoaViewSetup& setup, std::function<void()> on_closed);
  ~WebWindow() override;
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  void show() override;
  void focus() override;
  WindowController& controller() override { return *controller_; }
  // File › Print… and the page's window.print(): the page in the system's print panel, as a
  // sheet on the window; refused while one is running.
  void print();
  // Edit › Find…: asks for the text in a sheet and finds it; Find Next and Find Previous
  // find it again; Use Selection for Find takes the page's selection as the text.
  void find();
  void find_next(bool backwards);
  void use_selection_for_find();
  // Help › Quorvel Help: the service's help page in the default browser.
  void open_help();

  // Told when the user keeps the window open after all (a Quit waiting for it is over).
  void on_kept_open(std::function<void()> kept) { on_kept_open_ = std::move(kept); }
  // Called by the window's delegate when the window is about to close.
  void closing();

 private:
  WebWindow(const WebViewSetup& common, std::function<void()> on_closed);
  void detach();

  BridgeEndpoint endpoint_;
  ObjcPtr<NSWindow*> window_;
  ObjcPtr<WKWebView*> view_;
  ObjcPtr<QVWindowDelegate*> delegate_;
  ObjcPtr<QVUIDelegate*> ui_delegate_;                  // the web view only points at it
  ObjcPtr<QVNavigationDelegate*> navigation_delegate_;  // likewise
  ObjcPtr<QVBridgeHandler*> bridge_;
  ObjcPtr<QVPrintRelay*> print_relay_;
  std::shared_ptr<DialogPolicy> dialogs_ = std::make_shared<DialogPolicy>();
  std::unique_ptr<CocoaBar> bar_;  // outlives the controller, whose bar it draws
  std::unique_ptr<CocoaWindowClosing> closing_;
  std::unique_ptr<CocoaWindowPort> port_;
  std::unique_ptr<WindowController> controller_;
  std::unique_ptr<CocoaInputProbe> input_;         // tells the controller, which outlives it
  std::unique_ptr<CocoaPermissions> permissions_;  // its questions are rows of the controller's bar
  std::unique_ptr<SchemeLinkOffer> scheme_links_;  // likewise
  std::unique_ptr<CocoaDownloads> downloads_;  // goes before the controller, whose list it tells
  std::unique_ptr<CocoaNavigation> navigation_;
  std::function<void()> on_closed_;
  std::function<void()> on_kept_open_;
  std::function<void(const std::string&)> open_outside_;
  std::string help_address_;  // the service's help page
  bool closed_ = false;
  ObjcPtr<NSString*> find_text_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace shell::cocoa
