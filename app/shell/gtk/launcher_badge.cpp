#include "launcher_badge.hpp"

namespace shell::gtk {

namespace {

// Any object path of the program's own: readers go by the signal's application address.
std::string object_path(const std::string& desktop_id) {
  std::string path = "/app/launcher_entry/";
  for (char c : desktop_id) path += g_ascii_isalnum(c) ? c : '_';
  return path;
}

}  // namespace

LauncherBadge::LauncherBadge(GDBusConnection* bus, std::string desktop_id)
    : bus_(bus),
      app_uri_("application://" + desktop_id + ".desktop"),
      path_(object_path(desktop_id)) {}

void LauncherBadge::set(std::optional<std::int64_t> count) {
  if (bus_ == nullptr) return;
  const bool visible = count && *count > 0;
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(visible ? *count : 0));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(visible));
  // Broadcast: no reader is known by name, and one that starts later asks nobody.
  g_dbus_connection_emit_signal(bus_, nullptr, path_.c_str(), "com.canonical.Unity.LauncherEntry",
                                "Update", g_variant_new("(sa{sv})", app_uri_.c_str(), &properties),
                                nullptr);
}

}  // namespace shell::gtk
