#include "load_recovery.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace shell::gtk {

namespace {

constexpr std::array<std::chrono::seconds, 4> kDelays{
    std::chrono::seconds(2), std::chrono::seconds(5), std::chrono::seconds(10),
    std::chrono::seconds(30)};

bool is_web_page(const char* uri) {
  if (uri == nullptr) return false;
  std::string_view text(uri);
  return text.starts_with("http://") || text.starts_with("https://");
}

// The load was stopped or replaced on purpose: by a new navigation, a download or a
// policy decision. Nothing went wrong that the user needs to hear about. The engine reports
// those as its own cancellation; a cancellation from the I/O layer is not one of them but
// the network layer giving the load up by itself (seen when a connection the load waited for
// failed its certificate check), and the engine treats it as a failure too.
bool replaced_on_purpose(const GError* error) {
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return true;
  return error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR ||
         error->domain == WEBKIT_DOWNLOAD_ERROR;
}

LoadFailure io_failure(int code) {
  switch (code) {
    case G_IO_ERROR_CONNECTION_REFUSED:
      return LoadFailure::refused;
    case G_IO_ERROR_TIMED_OUT:
      return LoadFailure::timed_out;
    case G_IO_ERROR_CONNECTION_CLOSED:
    case G_IO_ERROR_NOT_CONNECTED:
      return LoadFailure::reset;
    case G_IO_ERROR_HOST_NOT_FOUND:
      return LoadFailure::unresolved;
    default:
      return LoadFailure::network;
  }
}

}  // namespace

std::optional<LoadFailure> classify_load_failure(const char* uri, const GError* error,
                                                 bool network_available, bool certificate_failed) {
  if (!is_web_page(uri) || error == nullptr) return std::nullopt;
  // A load whose certificate was refused failed for that reason, whatever the network layer
  // reports afterwards: it may hand back a cancelled handshake instead of the TLS error.
  if (certificate_failed) return LoadFailure::certificate;
  if (replaced_on_purpose(error)) return std::nullopt;
  if (g_error_matches(error, G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE))
    return LoadFailure::certificate;
  LoadFailure reason = LoadFailure::network;
  if (error->domain == G_RESOLVER_ERROR) reason = LoadFailure::unresolved;
  if (error->domain == G_IO_ERROR) reason = io_failure(error->code);
  // Without a network the address cannot be found and nothing can be reached; a refused or
  // timed-out connection did reach something and says more.
  if (!network_available && (reason == LoadFailure::unresolved || reason == LoadFailure::network))
    return LoadFailure::offline;
  return reason;
}

std::chrono::seconds RetrySchedule::next() {
  if (attempt_ < kDelays.size()) return kDelays[attempt_++];
  return kDelays.back();
}

LoadRecovery::LoadRecovery(WebKitWebView* view, std::function<std::string(LoadFailure)> page)
    : view_(view), page_(std::move(page)) {
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
}

LoadRecovery::~LoadRecovery() {
  stop_timer();
  if (monitor_ != nullptr) g_signal_handlers_disconnect_by_data(monitor_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
}

// The system's network monitor is first asked for when a load fails: setting it up may
// talk to system services, which a window's start must not wait for.
void LoadRecovery::watch_network() {
  if (monitor_ != nullptr) return;
  monitor_ = g_network_monitor_get_default();
  network_available_ = g_network_monitor_get_network_available(monitor_) != FALSE;
  g_signal_connect(monitor_, "network-changed", G_CALLBACK(on_network_changed), this);
}

gboolean LoadRecovery::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                      gpointer self) {
  auto& recovery = *static_cast<LoadRecovery*>(self);
  recovery.watch_network();
  auto reason =
      classify_load_failure(uri, error, recovery.network_available_, recovery.certificate_failed_);
  recovery.certificate_failed_ = false;
  if (!reason) return FALSE;
  recovery.show(uri, *reason);
  return TRUE;
}

// Only noted here: the engine goes on to report the failed load, and the page shown from
// that report keeps the history as it was. The certificate is never accepted.
gboolean LoadRecovery::on_tls_failed(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags,
                                     gpointer self) {
  static_cast<LoadRecovery*>(self)->certificate_failed_ = true;
  return FALSE;
}

void LoadRecovery::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto& recovery = *static_cast<LoadRecovery*>(self);
  if (event == WEBKIT_LOAD_STARTED) recovery.certificate_failed_ = false;
  if (event != WEBKIT_LOAD_COMMITTED) return;
  recovery.page_shown_ = std::exchange(recovery.page_requested_, false);
  if (recovery.page_shown_) return;
  // Some page loaded after all: nothing is left to retry.
  recovery.stop_timer();
  recovery.schedule_.reset();
}

void LoadRecovery::on_network_changed(GNetworkMonitor*, gboolean available, gpointer self) {
  auto& recovery = *static_cast<LoadRecovery*>(self);
  bool back = available != FALSE && !recovery.network_available_;
  recovery.network_available_ = available != FALSE;
  if (back && recovery.page_shown_) recovery.retry();
}

// A started attempt arms the next one when it fails (the page is shown again); when
// another load is still running, the attempt waits for the next turn instead.
gboolean LoadRecovery::on_timer(gpointer self) {
  auto& recovery = *static_cast<LoadRecovery*>(self);
  recovery.timer_ = 0;
  if (!recovery.retry()) recovery.arm_timer();
  return G_SOURCE_REMOVE;
}

void LoadRecovery::show(const char* uri, LoadFailure reason) {
  page_requested_ = true;
  std::string document = page_(reason);
  webkit_web_view_load_alternate_html(view_, document.c_str(), uri, uri);
  arm_timer();
}

// One load at a time: while one runs (the page's own "Try again", for one) its outcome is
// awaited, and a failure shows the page again and arms the next attempt.
bool LoadRecovery::retry() {
  if (!page_shown_ || webkit_web_view_is_loading(view_)) return false;
  stop_timer();
  webkit_web_view_reload(view_);
  return true;
}

void LoadRecovery::arm_timer() {
  stop_timer();
  auto delay = schedule_.next();
  timer_ = g_timeout_add_seconds(static_cast<guint>(delay.count()), on_timer, this);
}

void LoadRecovery::stop_timer() {
  if (timer_ != 0) g_source_remove(std::exchange(timer_, 0));
}

}  // namespace shell::gtk
