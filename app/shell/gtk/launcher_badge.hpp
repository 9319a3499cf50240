#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <optional>
#include <string>

namespace shell::gtk {

// The count on the program's launcher icon, as docks, panels and KDE's task manager read it:
// com.canonical.Unity.LauncherEntry's Update signal on the session bus, naming the program by
// its desktop entry ("application://<desktop id>.desktop").
class LauncherBadge {
 public:
  LauncherBadge(GDBusConnection* bus, std::string desktop_id);
  // A count shows it; nothing hides it. Negative counts show nothing, as a browser's
  // setAppBadge refuses them.
  void set(std::optional<std::int64_t> count);

 private:
  GDBusConnection* bus_;  // the session bus, which outlives the program's windows
  std::string app_uri_;
  std::string path_;
};

}  // namespace shell::gtk
