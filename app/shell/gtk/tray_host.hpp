#pragma once

#include <gdk/gdk.h>
#include <gio/gio.h>

#include <functional>
#include <optional>

#include "gobject_ptr.hpp"

namespace shell::gtk {

// Whether the desktop has somewhere to show a tray icon: a StatusNotifier watcher on the
// session bus with a host (a panel) registered with it, or an XEmbed tray manager on the X
// display. Stock GNOME has neither. Both are followed for as long as the watch lives;
// on_change runs on the main loop whenever the answer may have changed. Main thread only.
class TrayHostWatch {
 public:
  explicit TrayHostWatch(std::function<void()> on_change);
  ~TrayHostWatch();
  TrayHostWatch(const TrayHostWatch&) = delete;
  TrayHostWatch& operator=(const TrayHostWatch&) = delete;

  // Yes or no; nothing while the session bus has not answered yet.
  std::optional<bool> present() const;

 private:
  static void on_watcher_appeared(GDBusConnection* bus, const gchar*, const gchar*, gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self);
  static void on_watcher_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* signal, GVariant*, gpointer self);
  static void on_host_answer(GObject* bus, GAsyncResult* result, gpointer self);
  static GdkFilterReturn on_x_event(GdkXEvent* event, GdkEvent*, gpointer self);

  void ask_watcher();
  void stop_asking();
  void watch_xembed();
  // Looks up the tray manager again; true when it changed.
  bool check_xembed();

  std::function<void()> on_change_;
  guint name_watch_ = 0;
  guint signals_ = 0;
  GObjectPtr<GDBusConnection> bus_;
  GObjectPtr<GCancellable> asking_;
  std::optional<bool> status_notifier_host_;
  // XEmbed: the manager selection of the default screen and its current owner (an XID).
  bool watching_x_ = false;
  unsigned long selection_ = 0;
  unsigned long manager_message_ = 0;
  unsigned long xembed_owner_ = 0;
};

}  // namespace shell::gtk
