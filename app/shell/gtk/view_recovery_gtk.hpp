#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <optional>

#include "glib_timers.hpp"
#include "input_probe.hpp"
#include "navigation_gtk.hpp"
#include "shell/bar.hpp"
#include "shell/view_recovery.hpp"

namespace shell::gtk {

// Turns a web view's engine events (failed loads, commits, the network monitor, the end of
// its web process, its responsiveness) into the window's recovery, and carries out what the
// recovery asks of the view; its offer for a page that does not answer goes on the window's
// bar. Lives as long as its web view, within the bar's life.
class GtkViewRecovery : public RecoveredView {
 public:
  GtkViewRecovery(WebKitWebView* view, WindowBar& bar, RecoveryPages pages, std::string start_url,
                  std::chrono::milliseconds hold);
  ~GtkViewRecovery() override;
  GtkViewRecovery(const GtkViewRecovery&) = delete;
  GtkViewRecovery& operator=(const GtkViewRecovery&) = delete;

  // Its loads and pages go through the window's navigation, which must know them, and an
  // address that admitted one visit is not loaded again. The navigation outlives this object.
  void attach(GtkNavigation& navigation);
  void modal_dialog(bool open) { policy_->modal_dialog(open); }

  void reload(const std::string& url) override;
  void show_document(const std::string& url, const std::string& document) override;
  bool is_loading() const override;
  void offer_hang_choice(bool shown) override;
  void end_web_process() override;
  void reveal() override;
  TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fire) override {
    return timers_.start(delay, std::move(fire));
  }
  void cancel_timer(TimerId id) override { timers_.cancel(id); }
  Clock::time_point now() const override { return Clock::now(); }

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
  GtkNavigation* navigation_ = nullptr;
  WindowBar& bar_;
  bool offered_ = false;
  GNetworkMonitor* monitor_ = nullptr;  // the process-wide monitor, owned by GIO
  bool network_available_ = true;
  bool certificate_failed_ = false;  // the running load failed its certificate check
  GlibTimers timers_;
  std::optional<ViewRecovery> policy_;  // gone before the timers it cancels
  std::optional<InputProbe> input_;     // gone before the recovery it tells
};

}  // namespace shell::gtk
