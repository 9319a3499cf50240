#include "view_recovery_gtk.hpp"

#include <utility>

#include "load_failure.hpp"

namespace shell::gtk {

namespace {

// WebKit calls its web process unresponsive once a message has gone unanswered this long.
constexpr std::chrono::milliseconds kEngineResponsivenessWait{3000};

}  // namespace

GtkViewRecovery::GtkViewRecovery(WebKitWebView* view, WindowController& controller,
                                 WindowPort& port)
    : view_(view), controller_(controller), port_(port) {
  input_.emplace(view_, controller_);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
  g_signal_connect(view_, "notify::is-web-process-responsive", G_CALLBACK(on_responsive), this);
}

GtkViewRecovery::~GtkViewRecovery() {
  input_.reset();
  if (monitor_ != nullptr) g_signal_handlers_disconnect_by_data(monitor_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
}

// The system's network monitor is first asked for when a load fails: setting it up may
// talk to system services, which a window's start must not wait for.
void GtkViewRecovery::watch_network() {
  if (monitor_ != nullptr) return;
  monitor_ = g_network_monitor_get_default();
  network_available_ = g_network_monitor_get_network_available(monitor_) != FALSE;
  g_signal_connect(monitor_, "network-changed", G_CALLBACK(on_network_changed), this);
}

gboolean GtkViewRecovery::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                         gpointer self) {
  auto& recovery = *static_cast<GtkViewRecovery*>(self);
  recovery.watch_network();
  auto reason = classify_load_failure(uri, error, recovery.network_available_,
                                      std::exchange(recovery.certificate_failed_, false));
  return recovery.controller_.load_failed(uri != nullptr ? uri : "", reason) ? TRUE : FALSE;
}

// Only noted here: the engine goes on to report the failed load, and the page shown from
// that report keeps the history as it was. The certificate is never accepted.
gboolean GtkViewRecovery::on_tls_failed(WebKitWebView*, gchar*, GTlsCertificate*,
                                        GTlsCertificateFlags, gpointer self) {
  static_cast<GtkViewRecovery*>(self)->certificate_failed_ = true;
  return FALSE;
}

void GtkViewRecovery::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto& recovery = *static_cast<GtkViewRecovery*>(self);
  if (event == WEBKIT_LOAD_STARTED) {
    recovery.certificate_failed_ = false;
    recovery.controller_.load_started();
  }
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  recovery.controller_.committed(uri != nullptr ? uri : "");
}

// The engine is still tidying up after its process when it says so; the recovery answers
// once the loop is back.
void GtkViewRecovery::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                    gpointer self) {
  auto& recovery = *static_cast<GtkViewRecovery*>(self);
  bool deliberate = reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API;
  if (!deliberate) g_log("quorvel", G_LOG_LEVEL_DEBUG, "web process ended unexpectedly");
  recovery.port_.start_timer(std::chrono::milliseconds(0),
                             [&controller = recovery.controller_, deliberate] {
                               controller.web_process_ended(deliberate);
                             });
}

void GtkViewRecovery::on_responsive(GObject* view, GParamSpec*, gpointer self) {
  bool responsive = webkit_web_view_get_is_web_process_responsive(WEBKIT_WEB_VIEW(view)) != FALSE;
  // What the hang watch is told is shown with G_MESSAGES_DEBUG=quorvel, so that the end-to-end
  // tests follow it instead of waiting out its time.
  g_log("quorvel", G_LOG_LEVEL_DEBUG,
        responsive ? "hang watch: the page answers" : "hang watch: the page does not answer");
  static_cast<GtkViewRecovery*>(self)->controller_.responsiveness_changed(
      responsive, kEngineResponsivenessWait);
}

void GtkViewRecovery::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
  auto& recovery = *static_cast<GtkViewRecovery*>(self);
  bool back = available != FALSE && !recovery.network_available_;
  recovery.network_available_ = available != FALSE;
  if (back) recovery.controller_.network_returned();
}

}  // namespace shell::gtk
