/*
 * Talks to the desktop's notification server in asynchronous D-Bus calls and maps the caller's
 * keys to the ids the server hands out. GetCapabilities goes out first; until it ends, show only
 * queues, because the escaping of the body depends on the answer. After that a notification
 * becomes a Notify call, and its reply records the id by which later clicks, closings and
 * replacements are matched. Notifications sharing a tag go out one at a time, since each needs the
 * id of the one before. Destruction cancels the calls in flight, and their callbacks return on
 * that error before touching the object.
 */
#include "desktop_notifications.hpp"

#include <algorithm>
#include <memory>

namespace shell::gtk {

namespace {

constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kDefaultAction = "default";

// One Notify in flight. The callback owns it; a cancelled call (the client went) touches
// nothing else.
struct NotifyCall {
  // Dangling once the call was cancelled, so on_notified checks the error before following it.
  DesktopNotifications* client;
  std::uint64_t key;
  std::string tag;
};

// A null error is fine here: g_error_matches returns false for it, so a call that succeeded counts
// as not cancelled.
bool cancelled(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

std::string escaped(const std::string& text) {
  g_autofree char* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
  return escaped;
}

}  // namespace

DesktopNotifications::DesktopNotifications(GDBusConnection* bus, std::string app_name,
                                           std::string app_icon, std::string desktop_id,
                                           Events events)
    : bus_(GObjectPtr<GDBusConnection>::share(bus)),
      app_name_(std::move(app_name)),
      app_icon_(std::move(app_icon)),
      desktop_id_(std::move(desktop_id)),
      events_(std::move(events)),
      cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {
  // Every signal of the interface from whoever owns the name; ids not ours are ignored.
  subscription_ =
      g_dbus_connection_signal_subscribe(bus_.get(), kName, kInterface, nullptr, kPath, nullptr,
                                         G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
  g_dbus_connection_call(bus_.get(), kName, kPath, kInterface, "GetCapabilities", nullptr,
                         G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                         on_capabilities, this);
}

DesktopNotifications::~DesktopNotifications() {
  // Outstanding replies now end with G_IO_ERROR_CANCELLED, which their callbacks test first. The
  // signal handler has no such test and holds a raw pointer to this object, so its subscription
  // has to be removed as well.
  g_cancellable_cancel(cancellable_.get());
  g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
}

void DesktopNotifications::on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply =
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  // Must come before any use of data, which points to a destroyed object after a cancellation.
  if (cancelled(error)) return;
  auto* self = static_cast<DesktopNotifications*>(data);
  bool markup = false;
  if (reply != nullptr) {
    g_autofree const char** capabilities = nullptr;
    // This format allocates only the array; the strings belong to reply, which therefore has to
    // live until the loop is done.
    g_variant_get(reply, "(^a&s)", &capabilities);
    for (const char** it = capabilities; it != nullptr && *it != nullptr; ++it)
      if (g_str_equal(*it, "body-markup")) markup = true;
  }
  // Set to false even when the call failed: from here on show stops queueing, and send may
  // dereference the optional.
  self->markup_ = markup;
  // With no server the Notify calls fail too, and each is told to the page as closed.
  auto waiting = std::move(self->waiting_);
  self->waiting_.clear();
  for (const auto& pending : waiting) self->send(pending.key, pending.notification);
}

void DesktopNotifications::show(std::uint64_t key, const PageNotification& notification) {
  if (!markup_) {
    waiting_.push_back({key, notification});
    return;
  }
  send(key, notification);
}

void DesktopNotifications::send(std::uint64_t key, const PageNotification& notification) {
  std::uint32_t replaces = 0;
  if (!notification.tag.empty()) {
    // The one before it under this tag is not answered yet: it goes once that one is, as
    // its replacement.
    if (tags_in_flight_.contains(notification.tag)) {
      tag_queue_.push_back({key, notification});
      return;
    }
    tags_in_flight_.insert(notification.tag);
    // If the tag is already showing as id 7, this Notify carries 7 and takes its place; with no
    // entry it carries 0, which asks for a new notification.
    if (auto found = tags_.find(notification.tag); found != tags_.end()) replaces = found->second;
  }
  // A server that reads markup would otherwise take a page's "<b>" or "&" as its own.
  const std::string body = *markup_ ? escaped(notification.body) : notification.body;
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&actions, "s", kDefaultAction);
  g_variant_builder_add(&actions, "s", "Open");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(desktop_id_.c_str()));
  // g_variant_new consumes both builders and the D-Bus call takes over the floating tuple, so
  // nothing is left to release here.
  GVariant* parameters =
      g_variant_new("(susssasa{sv}i)", app_name_.c_str(), replaces, app_icon_.c_str(),
                    notification.title.c_str(), body.c_str(), &actions, &hints, -1);
  g_dbus_connection_call(bus_.get(), kName, kPath, kInterface, "Notify", parameters,
                         G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable_.get(),
                         on_notified, new NotifyCall{this, key, notification.tag});
}

void DesktopNotifications::on_notified(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<NotifyCall> call(static_cast<NotifyCall*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply =
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (cancelled(error)) return;
  // Stays empty when the call failed, which answered reports to the caller as closed.
  std::optional<std::uint32_t> id;
  if (reply != nullptr) {
    guint32 value = 0;
    g_variant_get(reply, "(u)", &value);
    id = value;
  }
  call->client->notified(call->key, call->tag, id);
}

void DesktopNotifications::notified(std::uint64_t key, const std::string& tag,
                                    std::optional<std::uint32_t> id) {
  // Has to run before the send below: it stores the new id in tags_, where send looks up what to
  // replace. After a failure the older entry stays, and the queue still moves on.
  answered(key, tag, id);
  if (tag.empty()) return;
  tags_in_flight_.erase(tag);
  // The first match is the one that has waited longest, so a tag's notifications keep their order.
  // One is released per reply; its own reply releases the next.
  auto next =
      std::ranges::find(tag_queue_, tag, [](const Pending& p) { return p.notification.tag; });
  if (next == tag_queue_.end()) return;
  Pending pending = std::move(*next);
  tag_queue_.erase(next);
  send(pending.key, pending.notification);
}

void DesktopNotifications::answered(std::uint64_t key, const std::string& tag,
                                    std::optional<std::uint32_t> id) {
  if (!id) {
    // No id will ever come for this call, so a close remembered for its key has nothing left to
    // act on.
    std::erase(closed_early_, key);
    if (events_.closed) events_.closed(key);
    return;
  }
  // A notification the page replaced is the new one's now: its key is forgotten.
  std::erase_if(ids_, [&](const auto& entry) { return entry.second == *id; });
  // Say key 1 has id 7 and key 2 replaces it: when the server answers 7 again, the entry for key 1
  // is gone, key 2 maps to 7, and a later signal for 7 names key 2. The closed event is not raised
  // for key 1.
  ids_[key] = *id;
  if (!tag.empty()) tags_[tag] = *id;
  if (auto early = std::ranges::find(closed_early_, key); early != closed_early_.end()) {
    closed_early_.erase(early);
    // Works only because ids_ was filled above; otherwise close would just remember the key again.
    close(key);
  }
}

void DesktopNotifications::close(std::uint64_t key) {
  auto found = ids_.find(key);
  if (found == ids_.end()) {
    closed_early_.push_back(key);
    return;
  }
  // The entry in ids_ stays until the server's NotificationClosed arrives, which removes it and
  // raises the closed event.
  g_dbus_connection_call(bus_.get(), kName, kPath, kInterface, "CloseNotification",
                         g_variant_new("(u)", found->second), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         cancellable_.get(), nullptr, nullptr);
}

// Searches by value because ids_ is keyed the other way. answered keeps an id under one key at
// most, so the first match is the only one.
std::optional<std::uint64_t> DesktopNotifications::key_of(std::uint32_t id) const {
  auto found = std::ranges::find_if(ids_, [&](const auto& entry) { return entry.second == id; });
  if (found == ids_.end()) return std::nullopt;
  return found->first;
}

void DesktopNotifications::on_signal(GDBusConnection*, const char*, const char*, const char*,
                                     const char* signal, GVariant* parameters, gpointer data) {
  auto* self = static_cast<DesktopNotifications*>(data);
  // The type is checked before unpacking because g_variant_get requires a value that fits its
  // format string.
  if (g_str_equal(signal, "ActionInvoked") &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    guint32 id = 0;
    const char* action = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &action);
    auto key = self->key_of(id);
    if (key && g_str_equal(action, kDefaultAction) && self->events_.clicked)
      self->events_.clicked(*key);
  } else if (g_str_equal(signal, "NotificationClosed") &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    guint32 id = 0;
    guint32 reason = 0;
    g_variant_get(parameters, "(uu)", &id, &reason);
    auto key = self->key_of(id);
    if (!key) return;
    // Both maps drop the id before the callback runs, so a show made from within it cannot ask to
    // replace a notification that is gone.
    self->ids_.erase(*key);
    std::erase_if(self->tags_, [&](const auto& entry) { return entry.second == id; });
    if (self->events_.closed) self->events_.closed(*key);
  }
}

}  // namespace shell::gtk
