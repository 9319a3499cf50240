#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <optional>

#include "input_probe.hpp"
#include "shell/window_controller.hpp"
#include "shell/window_port.hpp"

namespace shell::gtk {

// Turns a web view's engine events about its main frame's loads (started, committed, failed),
// the network monitor, the end of its web process and its responsiveness into the window's
// controller, whose recovery answers through the window's port. Lives as long as its web view.
class GtkViewRecovery {
 public:
  // `port`: the window's, for the timer on which an ended process is answered.
  GtkViewRecovery(WebKitWebView* view, WindowController& controller, WindowPort& port);
  ~GtkViewRecovery();
  GtkViewRecovery(const GtkViewRecovery&) = delete;
  GtkViewRecovery& operator=(const GtkViewRecovery&) = delete;

 private:
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                 GError* error, gpointer self);
  static gboolean on_tls_failed(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate,
                                GTlsCertificateFlags errors, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                            gpointer self);
  static void on_responsive(GObject* view, GParamSpec* property, gpointer self);
  static void on_network_changed(GNetworkMonitor* monitor, gboolean available, gpointer self);

  void watch_network();

  WebKitWebView* view_;
  WindowController& controller_;
  WindowPort& port_;
  GNetworkMonitor* monitor_ = nullptr;  // the process-wide monitor, owned by GIO
  bool network_available_ = true;
  bool certificate_failed_ = false;  // the running load failed its certificate check
  std::optional<InputProbe> input_;  // gone before the controller it tells
};

}  // namespace shell::gtk
