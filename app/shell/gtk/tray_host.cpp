/*
 * Two independent sources feed one answer: the session bus watcher sets status_notifier_host_, the
 * owner of an X selection sets xembed_owner_, and present() combines them. A watcher that appears
 * or signals a host change makes ask_watcher() read its property afresh, with the reply handled in
 * on_host_answer(); X events go through on_x_event() to check_xembed(). The callbacks carry a raw
 * pointer to the watch, so the destructor has to undo every registration.
 */
#include "tray_host.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <string>

namespace shell::gtk {

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

// Null without a display or on a Wayland one; the XEmbed half then stays off and xembed_owner_
// remains 0.
Display* x_display() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return GDK_DISPLAY_XDISPLAY(display);
}

}  // namespace

// The X lookup is done before this returns, without calling on_change_; the bus side answers
// later, from the main loop.
TrayHostWatch::TrayHostWatch(std::function<void()> on_change) : on_change_(std::move(on_change)) {
  name_watch_ = g_bus_watch_name(G_BUS_TYPE_SESSION, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                 on_watcher_appeared, on_watcher_vanished, this, nullptr);
  watch_xembed();
}

TrayHostWatch::~TrayHostWatch() {
  // The cancelled call still completes later, but on_host_answer() then returns before it uses the
  // pointer to this watch.
  stop_asking();
  if (signals_ != 0) g_dbus_connection_signal_unsubscribe(bus_.get(), signals_);
  g_bus_unwatch_name(name_watch_);
  if (watching_x_) gdk_window_remove_filter(nullptr, on_x_event, this);
}

std::optional<bool> TrayHostWatch::present() const {
  // An XEmbed owner is enough for a yes, even while the bus answer is still pending.
  if (xembed_owner_ != 0) return true;
  return status_notifier_host_;
}

void TrayHostWatch::on_watcher_appeared(GDBusConnection* bus, const gchar*, const gchar*,
                                        gpointer self) {
  auto* watch = static_cast<TrayHostWatch*>(self);
  // Subscribed once, by the watcher's name, so the subscription also serves a watcher that
  // restarts.
  if (watch->signals_ == 0) {
    watch->bus_ = GObjectPtr<GDBusConnection>::share(bus);
    // A panel that starts or stops later registers or unregisters itself as a host.
    watch->signals_ = g_dbus_connection_signal_subscribe(
        bus, kWatcherName, kWatcherName, nullptr, kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        on_watcher_signal, watch, nullptr);
  }
  watch->ask_watcher();
}

void TrayHostWatch::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self) {
  auto* watch = static_cast<TrayHostWatch*>(self);
  // A reply still on its way would otherwise overwrite the false set below.
  watch->stop_asking();
  watch->status_notifier_host_ = false;
  watch->on_change_();
}

void TrayHostWatch::on_watcher_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                      const gchar* signal, GVariant*, gpointer self) {
  // The signal does not settle the answer: when one of two hosts leaves, the other still counts,
  // so the property is read again.
  std::string name(signal);
  if (name == "StatusNotifierHostRegistered" || name == "StatusNotifierHostUnregistered")
    static_cast<TrayHostWatch*>(self)->ask_watcher();
}

void TrayHostWatch::ask_watcher() {
  // Only the newest question may set the state; an older reply could arrive with an outdated
  // value.
  stop_asking();
  asking_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  g_dbus_connection_call(
      bus_.get(), kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, 5000, asking_.get(), on_host_answer, this);
}

void TrayHostWatch::stop_asking() {
  if (asking_) g_cancellable_cancel(asking_.get());
  asking_.reset();
}

void TrayHostWatch::on_host_answer(GObject* bus, GAsyncResult* result, gpointer self) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) answer =
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  // A cancelled question belongs to a watch that may be gone: touch nothing.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto* watch = static_cast<TrayHostWatch*>(self);
  watch->asking_.reset();
  bool registered = true;  // a watcher that cannot say is taken at its word that it shows items
  if (answer != nullptr) {
    g_autoptr(GVariant) value = nullptr;
    g_variant_get(answer, "(v)", &value);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
      registered = g_variant_get_boolean(value);
  }
  watch->status_notifier_host_ = registered;
  watch->on_change_();
}

// An XEmbed tray manager owns the selection _NET_SYSTEM_TRAY_S<screen>; a new one
// announces itself with a MANAGER message to the root window, and a leaving one destroys
// the window that owned the selection.
void TrayHostWatch::watch_xembed() {
  Display* display = x_display();
  if (display == nullptr) return;
  // Screen 0 gives _NET_SYSTEM_TRAY_S0.
  std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(display));
  selection_ = XInternAtom(display, name.c_str(), False);
  manager_message_ = XInternAtom(display, "MANAGER", False);
  GdkWindow* root = gdk_get_default_root_window();
  // Setting events replaces the mask, so the bits GDK already selected are kept.
  gdk_window_set_events(
      root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_STRUCTURE_MASK));
  // A null window means events of all windows, needed because the tray owner's window belongs to
  // another client.
  gdk_window_add_filter(nullptr, on_x_event, this);
  watching_x_ = true;
  (void)check_xembed();
}

bool TrayHostWatch::check_xembed() {
  Display* display = x_display();
  GdkDisplay* gdk = gdk_display_get_default();
  gdk_x11_display_error_trap_push(gdk);
  Window owner = XGetSelectionOwner(display, selection_);
  // Told when the owner's window goes away; it may already be gone, hence the trap.
  if (owner != None) XSelectInput(display, owner, StructureNotifyMask);
  // Brings any error for a vanished owner back while the trap is still in place.
  XSync(display, False);
  if (gdk_x11_display_error_trap_pop(gdk) != 0) owner = None;
  // A repeated announcement by the same owner reports no change.
  if (owner == xembed_owner_) return false;
  xembed_owner_ = owner;
  return true;
}

GdkFilterReturn TrayHostWatch::on_x_event(GdkXEvent* event, GdkEvent*, gpointer self) {
  auto* watch = static_cast<TrayHostWatch*>(self);
  const auto* x = static_cast<const XEvent*>(event);
  // Other selections are announced with MANAGER too; data.l[1] names the one meant.
  bool manager_came = x->type == ClientMessage &&
                      x->xclient.message_type == watch->manager_message_ &&
                      static_cast<unsigned long>(x->xclient.data.l[1]) == watch->selection_;
  bool manager_left = x->type == DestroyNotify && watch->xembed_owner_ != 0 &&
                      x->xdestroywindow.window == watch->xembed_owner_;
  // The selection is looked up again even after a departure, since a successor may already own it.
  if ((manager_came || manager_left) && watch->check_xembed()) watch->on_change_();
  return GDK_FILTER_CONTINUE;
}

}  // namespace shell::gtk
