#include "web_window.hpp"

#include <utility>

#include "gobject_ptr.hpp"
#include "scheme_links_gtk.hpp"
#include "shell/start_trace.hpp"
#include "shell/window_placement.hpp"

namespace shell::gtk {

namespace {

// WebKit's stand-in camera, microphone and screen, in a build made for tests only: a test
// machine has none of them.
#if defined(QUORVEL_AUTOMATION)
constexpr gboolean kMockCaptureDevices = TRUE;
#else
constexpr gboolean kMockCaptureDevices = FALSE;
#endif

GObjectPtr<WebKitSettings> view_settings(const WindowSpec& wanted) {
  auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
  g_object_set(settings.get(), "enable-javascript", TRUE, "enable-developer-extras",
               wanted.devtools ? TRUE : FALSE, "allow-file-access-from-file-urls", FALSE,
               "allow-universal-access-from-file-urls", FALSE, "javascript-can-access-clipboard",
               FALSE, nullptr);
  // Camera, microphone and screen for meetings, each asked for through the window's bar.
  g_object_set(settings.get(), "enable-media-stream", TRUE, "enable-mock-capture-devices",
               kMockCaptureDevices, nullptr);
  return settings;
}

// The work area (the monitor less its panels) of the monitor under the pointer, where the
// user is looking, or else of the primary one; in application pixels, as sizes are given.
Rect visible_area() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return {};
  GdkMonitor* monitor = nullptr;
  if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
    if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
      int x = 0;
      int y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      monitor = gdk_display_get_monitor_at_point(display, x, y);
    }
  }
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return {};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return {area.x, area.y, area.width, area.height};
}

// What a window manager's frame adds is known only once the window is mapped: the content
// is fitted to the whole work area, and the window manager keeps its frame on the screen.
void apply_geometry(GtkWindow* window, const WindowSpec& wanted) {
  gtk_window_set_title(window, wanted.title.c_str());
  FirstPlacement placed = first_placement(wanted, visible_area(), Size{});
  gtk_window_set_default_size(window, placed.inner_size.width, placed.inner_size.height);
  GdkGeometry hints{};
  int mask = 0;
  if (placed.min_inner_size) {
    hints.min_width = placed.min_inner_size->width;
    hints.min_height = placed.min_inner_size->height;
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (wanted.max_inner_size) {
    hints.max_width = wanted.max_inner_size->width;
    hints.max_height = wanted.max_inner_size->height;
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask != 0) gtk_window_set_geometry_hints(window, nullptr, &hints, GdkWindowHints(mask));
  // Centred in the work area where it is known (X11; a Wayland compositor places windows
  // itself and ignores both requests).
  if (wanted.center && placed.frame)
    gtk_window_move(window, placed.frame->x, placed.frame->y);
  else if (wanted.center)
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, wanted.resizable ? TRUE : FALSE);
  gtk_window_set_decorated(window, wanted.decorations ? TRUE : FALSE);
  gtk_window_set_focus_on_map(window, wanted.focus ? TRUE : FALSE);
}

}  // namespace

WebWindow::WebWindow(const WindowSpec& wanted, const GtkViewSetup& setup,
                     std::function<void()> on_destroyed)
    : on_destroyed_(std::move(on_destroyed)) {
  const WebViewSetup& common = setup.common;
  manager_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  auto settings = view_settings(wanted);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", setup.context,
                                       "user-content-manager", manager_.get(), "settings",
                                       settings.get(), "is-controlled-by-automation",
                                       common.automation ? TRUE : FALSE, nullptr));
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  apply_geometry(GTK_WINDOW(window_), wanted);
  // The bar (a way out of a page that does not answer, the downloads) sits above the web view.
  bar_ = std::make_unique<GtkBar>();
  port_ = std::make_unique<GtkWindowPort>(GTK_WINDOW(window_), view_, [this] { destroy_soon(); });
  controller_ = std::make_unique<WindowController>(*port_, common, wanted);
  bar_->attach(&controller_->bar());
  downloads_ = std::make_unique<WindowDownloads>(view_, *controller_, gestures_);
  port_->attach(*bar_, *downloads_);
  scheme_links_ = std::make_unique<SchemeLinkOffer>(controller_->bar(), setup.own_schemes,
                                                    scheme_application, common.open_outside);
  controller_->on_scheme_link([this](const std::string& address) {
    if (auto offered = scheme_links_->offer(address))
      g_log("quorvel", G_LOG_LEVEL_DEBUG, "scheme link: %s", offered->text.c_str());
  });
  if (setup.asks != nullptr)
    permissions_ =
        std::make_unique<PagePermissions>(view_, controller_->bar(), *setup.asks, [this] {
          show();
          focus();
        });

  endpoint_.view = view_;
  endpoint_.page_url = [this] { return controller_->committed_address(); };
  endpoint_.allows = common.allows;
  endpoint_.invoke = common.invoke;
  endpoint_.post = common.post;
  endpoint_.is_main_thread = common.is_main_thread;
  install_bridge(manager_.get(), endpoint_, common.page_scripts);

  navigation_ = std::make_unique<GtkNavigation>(view_, *controller_, gestures_);
  recovery_ = std::make_unique<GtkViewRecovery>(view_, *controller_, *port_);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  commands_ = std::make_unique<WindowCommands>(
      window_, column, view_, *controller_,
      WindowCommands::Actions{[this](bool open) { modal_dialog(open); }, common.quit});
  bar_->place(GTK_WINDOW(window_), column, GTK_WIDGET(view_));
  save_downloads_of(view_);
  gtk_box_pack_start(GTK_BOX(column), commands_->find_bar(), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), column);
  gtk_widget_show(column);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  // Only a driven test session may close the window from the page side (WebDriver's
  // "close window"); a page's own window.close() never closes the program's window.
  closing_ = std::make_unique<WindowClosing>(GTK_WINDOW(window_), view_, *controller_);

  (void)controller_->start();  // WebKitGTK takes any address
  trace_start("first load asked");
  if (!controller_->holds_first_page()) gtk_widget_show(GTK_WIDGET(view_));
  if (wanted.visible) gtk_widget_show(window_);
}

WebWindow::~WebWindow() {
  if (destroy_source_ != 0) g_source_remove(destroy_source_);
  detach_bridge();
  if (window_ == nullptr) return;
  forget_parts();
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  gtk_widget_destroy(window_);
}

// Messages that arrive after the window is gone must not reach this object.
void WebWindow::detach_bridge() {
  if (!manager_) return;
  g_signal_handlers_disconnect_by_data(manager_.get(), &endpoint_);
  manager_.reset();
}

void WebWindow::show() {
  gtk_widget_show(window_);
}

void WebWindow::focus() {
  gtk_window_present(GTK_WINDOW(window_));
}

// The engine's events stop first, then no question, script or timer of the port is left;
// the controller (which refuses what it still held) and the port stay with this object,
// which the owner lets go of.
void WebWindow::forget_parts() {
  closing_.reset();
  commands_.reset();
  recovery_.reset();
  navigation_.reset();
  port_->detach();
  downloads_.reset();
  permissions_.reset();
  controller_->on_scheme_link(nullptr);
  scheme_links_.reset();
  bar_.reset();
}

// The hang watch hears of the program's own dialogs over the window (print); what it is told
// is shown with G_MESSAGES_DEBUG=quorvel, so that the end-to-end tests follow it.
void WebWindow::modal_dialog(bool open) {
  g_log("quorvel", G_LOG_LEVEL_DEBUG,
        open ? "hang watch: a dialog is open" : "hang watch: the dialog closed");
  controller_->modal_dialog(open);
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (window->destroy_source_ != 0) g_source_remove(std::exchange(window->destroy_source_, 0));
  window->forget_parts();
  window->window_ = nullptr;
  window->view_ = nullptr;
  window->detach_bridge();
  // The owner deletes this object; nothing may touch it afterwards.
  auto forget = std::move(window->on_destroyed_);
  forget();
}

void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  trace_start(event == WEBKIT_LOAD_STARTED      ? "load started"
              : event == WEBKIT_LOAD_REDIRECTED ? "load redirected"
              : event == WEBKIT_LOAD_COMMITTED  ? "load committed"
                                                : "load finished");
  // The first page marks the window as started (shown with G_MESSAGES_DEBUG=quorvel; the
  // start benchmark waits for it). No address: one may carry what only the page should see.
  auto* window = static_cast<WebWindow*>(self);
  if (event == WEBKIT_LOAD_COMMITTED && !std::exchange(window->first_committed_, true))
    g_log("quorvel", G_LOG_LEVEL_DEBUG, "first page committed");
}

// The engine says the page may close from inside its own call, which must return before the
// view goes: the window is destroyed once the loop is back.
void WebWindow::destroy_soon() {
  if (destroy_source_ != 0 || window_ == nullptr) return;
  destroy_source_ = g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer self) {
        auto* window = static_cast<WebWindow*>(self);
        window->destroy_source_ = 0;
        if (window->window_ != nullptr) gtk_widget_destroy(window->window_);
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

}  // namespace shell::gtk
