#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gobject_ptr.hpp"

namespace shell::gtk {

// A page's notification as the desktop shows it.
struct PageNotification {
  std::string title;
  std::string body;
  // Notifications of one tag replace each other (empty: none).
  std::string tag;
};

// The desktop's notification server (org.freedesktop.Notifications on the session bus):
// shows a page's notifications under the program's name and icon with one default action,
// and tells which of them the user clicked or the server closed. Each notification carries a
// key of the caller's (WebKit's notification id). Main thread only.
class DesktopNotifications {
 public:
  struct Events {
    std::function<void(std::uint64_t key)> clicked;
    std::function<void(std::uint64_t key)> closed;
  };

  // `desktop_id`: the desktop entry's name without ".desktop", which servers use to find the
  // program's icon and settings.
  DesktopNotifications(GDBusConnection* bus, std::string app_name, std::string app_icon,
                       std::string desktop_id, Events events);
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  void show(std::uint64_t key, const PageNotification& notification);
  // The page closed it.
  void close(std::uint64_t key);

 private:
  struct Pending {
    std::uint64_t key;
    PageNotification notification;
  };

  static void on_capabilities(GObject* source, GAsyncResult* result, gpointer data);
  static void on_notified(GObject* source, GAsyncResult* result, gpointer data);
  static void on_signal(GDBusConnection*, const char*, const char*, const char*, const char* signal,
                        GVariant* parameters, gpointer data);
  void send(std::uint64_t key, const PageNotification& notification);
  void notified(std::uint64_t key, const std::string& tag, std::optional<std::uint32_t> id);
  void answered(std::uint64_t key, const std::string& tag, std::optional<std::uint32_t> id);
  std::optional<std::uint64_t> key_of(std::uint32_t id) const;

  GObjectPtr<GDBusConnection> bus_;
  std::string app_name_;
  std::string app_icon_;
  std::string desktop_id_;
  Events events_;
  GObjectPtr<GCancellable> cancellable_;
  guint subscription_ = 0;
  std::optional<bool> markup_;    // whether the server reads the body as markup; unknown yet
  std::vector<Pending> waiting_;  // shown before the server said
  std::map<std::uint64_t, std::uint32_t> ids_;  // key -> the server's id
  std::map<std::string, std::uint32_t> tags_;   // tag -> the server's id showing it
  std::vector<std::uint64_t> closed_early_;     // closed by the page before the server answered
  std::set<std::string> tags_in_flight_;        // tags whose last Notify is not answered yet
  std::vector<Pending> tag_queue_;              // waiting for the one before them of their tag
};

}  // namespace shell::gtk
