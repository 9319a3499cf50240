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
#include "shell/scheme_link.hpp"
#include "shell/types.hpp"
#include "shell/web_view_setup.hpp"
#include "shell/window_controller.hpp"
#include "shell/window_registry.hpp"
#include "view_recovery_gtk.hpp"
#include "web_view_port.hpp"
#include "window_closing_gtk.hpp"
#include "window_commands_gtk.hpp"

namespace shell::gtk {

// What every web view of the program shares: the neutral setup and the engine's context.
struct GtkViewSetup {
  WebKitWebContext* context = nullptr;
  WebViewSetup common;
  DesktopAsks* asks = nullptr;  // what pages ask of the desktop; none: the engine's defaults
  std::vector<std::string> own_schemes;  // never handed to another program
};

// One toplevel window with one web view: the widgets, the port that carries out what its
// controller asks, and the translators of the engine's events. GTK owns the widgets; when
// the window is destroyed (closed by the user, for one) on_destroyed tells the owner to
// forget it.
class WebWindow : public PlatformWindow {
 public:
  WebWindow(const WindowSpec& wanted, const GtkViewSetup& setup,
            std::function<void()> on_destroyed);
  ~WebWindow() override;
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  void show() override;
  void focus() override;
  WindowController& controller() override { return *controller_; }
  WebKitWebView* view() const { return view_; }
  WindowDownloads& downloads() { return *downloads_; }

 private:
  static void on_destroy(GtkWidget* widget, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  void modal_dialog(bool open);
  void detach_bridge();
  void destroy_soon();
  void forget_parts();

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GObjectPtr<WebKitUserContentManager> manager_;
  BridgeEndpoint endpoint_;
  NavigationGestures gestures_;  // written by the navigation, read by the downloads
  std::unique_ptr<GtkBar> bar_;  // outlives the downloads and the port that draws on it
  std::unique_ptr<WindowDownloads> downloads_;
  std::unique_ptr<GtkWindowPort> port_;
  std::unique_ptr<WindowController> controller_;
  std::unique_ptr<PagePermissions> permissions_;   // its questions are rows of the controller's bar
  std::unique_ptr<SchemeLinkOffer> scheme_links_;  // likewise
  std::unique_ptr<GtkNavigation> navigation_;
  std::unique_ptr<GtkViewRecovery> recovery_;
  std::unique_ptr<WindowCommands> commands_;
  std::unique_ptr<WindowClosing> closing_;
  bool first_committed_ = false;
  guint destroy_source_ = 0;
  std::function<void()> on_destroyed_;
};

}  // namespace shell::gtk
