/*
 * Asks GIO for a scheme's default handler and copies out its display name, giving nothing when no
 * handler exists or the name is empty.
 */
#include "scheme_links_gtk.hpp"

#include <gio/gio.h>

#include "gobject_ptr.hpp"

namespace shell::gtk {

std::optional<std::string> scheme_application(const std::string& scheme) {
  auto app = GObjectPtr<GAppInfo>::adopt(g_app_info_get_default_for_uri_scheme(scheme.c_str()));
  if (!app) return std::nullopt;
  const char* name = g_app_info_get_display_name(app.get());
  if (name == nullptr || *name == '\0') return std::nullopt;
  return std::string(name);
}

}  // namespace shell::gtk
