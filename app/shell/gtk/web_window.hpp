#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>

#include "bar_gtk.hpp"
#include "bridge.hpp"
#include "downloads_gtk.hpp"
#include "gobject_ptr.hpp"
#include "navigation_gtk.hpp"
#include "page_permissions_gtk.hpp"
#include "scheme_links_gtk.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/scheme_link.hpp"
#include "shell/types.hpp"
#include "shell/unique_function.hpp"
#include "shell/view_recovery.hpp"
#include "view_recovery_gtk.hpp"
#include "window_closing_gtk.hpp"
#include "window_commands_gtk.hpp"

namespace shell::gtk {

// What every web view of the program shares.
struct WebViewSetup {
  WebKitWebContext* context = nullptr;
  std::string packaged_url;  // loaded when a window has no address of its own
  std::string page_scripts;  // the plug-ins' scripts, added after the bridge's
  RecoveryPages pages;       // the program's pages for failed loads and ended web processes
  bool automation = false;   // web views may be driven by WebDriver
  std::function<bool(const Sender&)> allows;
  NavigationPolicy::Origins origins;                     // where the pages may take a window
  std::vector<std::string> opener_patterns;              // what may go to the default handler
  std::function<void(const std::string&)> open_outside;  // hands an address to it
  std::function<void()> quit;                            // as the tray's "Quit"
  std::function<void(const Sender&, BridgeCall, Responder)> invoke;
  std::function<bool(UniqueFunction<void()>)> post;
  std::function<bool()> is_main_thread;
  std::vector<std::string> own_schemes;  // never handed to another program
  DesktopAsks* asks = nullptr;  // what pages ask of the desktop; none: the engine's defaults
};

// One toplevel window with one web view. GTK owns the widgets; when the window is
// destroyed (closed by the user, for one) on_destroyed tells the owner to forget it.
class WebWindow {
 public:
  WebWindow(const WindowSpec& wanted, const WebViewSetup& setup,
            std::function<void()> on_destroyed);
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  void show();
  void focus();
  void navigate(const std::string& url, AddressUse use = AddressUse::lasting);
  WebKitWebView* view() const { return view_; }
  // Closes the window as its close button does: running downloads and the page are asked
  // first. `for_quit`: asked on the way to ending the program.
  void request_close(bool for_quit = false);
  bool closing_for_quit() const { return closing_for_quit_; }
  WindowDownloads& downloads() { return *downloads_; }

 private:
  static void on_destroy(GtkWidget* widget, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  void detach_bridge();
  void destroy_soon();
  void forget_parts();

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::string committed_url_;
  GObjectPtr<WebKitUserContentManager> manager_;
  BridgeEndpoint endpoint_;
  std::unique_ptr<GtkBar> bar_;
  std::unique_ptr<PagePermissions> permissions_;
  std::unique_ptr<SchemeLinkOffer> scheme_links_;
  std::unique_ptr<GtkNavigation> navigation_;
  std::unique_ptr<GtkViewRecovery> recovery_;
  std::unique_ptr<WindowDownloads> downloads_;
  std::unique_ptr<WindowCommands> commands_;
  std::unique_ptr<WindowClosing> closing_;
  bool closing_for_quit_ = false;
  guint destroy_source_ = 0;
  std::function<void()> on_destroyed_;
};

}  // namespace shell::gtk
