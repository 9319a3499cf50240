#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "shell/config.hpp"

namespace shell::gtk {

// What a failed main-frame load of `uri` calls for: the program's own page with a reason,
// or nothing (a load stopped on purpose, one that a download or a policy decision replaced, and
// every address that is not a web page, the packaged page among them). `certificate_failed`:
// the engine refused this load's certificate before it reported the failure.
std::optional<LoadFailure> classify_load_failure(const char* uri, const GError* error,
                                                 bool network_available,
                                                 bool certificate_failed = false);

// Waits between attempts to load a page again: short at first, then every 30 s.
class RetrySchedule {
 public:
  std::chrono::seconds next();
  void reset() { attempt_ = 0; }

 private:
  std::size_t attempt_ = 0;
};

// Shows the program's page in place of a web page that could not be loaded, under the
// failed address so that a reload loads that address again and the history gains no entry,
// and loads it again by itself: when the system reports the network back and on a back-off
// timer, never while another load runs. Lives as long as its web view.
class LoadRecovery {
 public:
  LoadRecovery(WebKitWebView* view, std::function<std::string(LoadFailure)> page);
  ~LoadRecovery();
  LoadRecovery(const LoadRecovery&) = delete;
  LoadRecovery& operator=(const LoadRecovery&) = delete;

 private:
  static gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                 GError* error, gpointer self);
  static gboolean on_tls_failed(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate,
                                GTlsCertificateFlags errors, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_network_changed(GNetworkMonitor* monitor, gboolean available, gpointer self);
  static gboolean on_timer(gpointer self);

  void watch_network();
  void show(const char* uri, LoadFailure reason);
  bool retry();
  void arm_timer();
  void stop_timer();

  WebKitWebView* view_;
  std::function<std::string(LoadFailure)> page_;
  GNetworkMonitor* monitor_ = nullptr;  // the process-wide monitor, owned by GIO
  bool network_available_ = true;
  RetrySchedule schedule_;
  guint timer_ = 0;
  bool certificate_failed_ = false;  // the running load failed its certificate check
  bool page_requested_ = false;      // the next commit is the program's page
  bool page_shown_ = false;          // the program's page is the current document
};

}  // namespace shell::gtk
