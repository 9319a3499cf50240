#include "view_recovery_gtk.hpp"

#include <utility>

#include "load_failure.hpp"

namespace shell::gtk {

namespace {

// WebKit calls its web process unresponsive once a message has gone unanswered this long.
constexpr std::chrono::milliseconds kEngineResponsivenessWait{3000};

}  // namespace

GtkViewRecovery::GtkViewRecovery(WebKitWebView* view, WindowBar& bar, RecoveryPages pages,
                                 std::string start_url, std::chrono::milliseconds hold)
    : view_(view), bar_(bar) {
  policy_.emplace(*this, std::move(pages), std::move(start_url), hold);
  input_.emplace(view_, *policy_);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_terminated), this);
  g_signal_connect(view_, "notify::is-web-process-responsive", G_CALLBACK(on_responsive), this);
}

GtkViewRecovery::~GtkViewRecovery() {
  input_.reset();
  policy_.reset();
  if (offered_) bar_.offer_hang(false);
  timers_.clear();
  if (monitor_ != nullptr) g_signal_handlers_disconnect_by_data(monitor_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
}

void GtkViewRecovery::attach(GtkNavigation& navigation) {
  navigation_ = &navigation;
  policy_->renew_addresses_with(
      [&navigation](const std::string& url) { return navigation.reload_address(url); });
}

// "Wait" and "Reload" first on the window's bar (Alt+W, Alt+R), blocking nothing.
void GtkViewRecovery::offer_hang_choice(bool shown) {
  if (shown == offered_) return;
  offered_ = shown;
  bar_.offer_hang(shown, [this](HangChoice choice) { policy_->hang_answered(choice); });
  g_log("quorvel", G_LOG_LEVEL_DEBUG,
        shown ? "not-responding bar shown" : "not-responding bar hidden");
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
  return recovery.policy_->load_failed(uri != nullptr ? uri : "", reason) ? TRUE : FALSE;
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
    recovery.policy_->load_started();
  }
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  recovery.policy_->committed(uri != nullptr ? uri : "");
}

// The engine is still tidying up after its process when it says so; the recovery answers
// once the loop is back.
void GtkViewRecovery::on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                    gpointer self) {
  auto& recovery = *static_cast<GtkViewRecovery*>(self);
  bool deliberate = reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API;
  if (!deliberate) g_log("quorvel", G_LOG_LEVEL_DEBUG, "web process ended unexpectedly");
  recovery.start_timer(std::chrono::milliseconds(0), [&recovery, deliberate] {
    recovery.policy_->web_process_ended(deliberate);
  });
}

void GtkViewRecovery::on_responsive(GObject* view, GParamSpec*, gpointer self) {
  bool responsive = webkit_web_view_get_is_web_process_responsive(WEBKIT_WEB_VIEW(view)) != FALSE;
  static_cast<GtkViewRecovery*>(self)->policy_->responsiveness_changed(responsive,
                                                                       kEngineResponsivenessWait);
}

void GtkViewRecovery::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
  auto& recovery = *static_cast<GtkViewRecovery*>(self);
  bool back = available != FALSE && !recovery.network_available_;
  recovery.network_available_ = available != FALSE;
  if (back) recovery.policy_->network_returned();
}

// A view that has not been shown yet is not drawn by the engine at all; shown, it takes the
// keyboard focus a window gives its content.
void GtkViewRecovery::reveal() {
  GtkWidget* widget = GTK_WIDGET(view_);
  gtk_widget_show(widget);
  gtk_widget_grab_focus(widget);
}

// The engine's own reload where it shows that address (it keeps the history entry), a new
// load otherwise (the address being loaded when the process ended never committed).
void GtkViewRecovery::reload(const std::string& url) {
  const char* current = webkit_web_view_get_uri(view_);
  if (current != nullptr && url == current)
    webkit_web_view_reload(view_);
  else if (navigation_ != nullptr)
    navigation_->load(url);
  else
    webkit_web_view_load_uri(view_, url.c_str());
}

void GtkViewRecovery::show_document(const std::string& url, const std::string& document) {
  if (navigation_ != nullptr) navigation_->expect(url);
  webkit_web_view_load_alternate_html(view_, document.c_str(), url.c_str(), url.c_str());
}

bool GtkViewRecovery::is_loading() const {
  return webkit_web_view_is_loading(view_) != FALSE;
}

void GtkViewRecovery::end_web_process() {
  webkit_web_view_terminate_web_process(view_);
}

}  // namespace shell::gtk
