#pragma once

#include <gtk/gtk.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "gobject_ptr.hpp"
#include "shell/app_handle.hpp"
#include "shell/types.hpp"

// Only the tray's own source needs AppIndicator's header.
typedef struct _AppIndicator AppIndicator;

namespace shell {

// The menu-bar icon on Linux: a StatusNotifier item through Ayatana AppIndicator, whose
// menu the desktop's panel shows on a left or right click. AppIndicator reports no clicks
// on the icon itself, only the choice of a menu item, so the icon handler is never called
// here; where no StatusNotifier host runs, AppIndicator falls back to an XEmbed status
// icon on its own, and with neither it stays invisible but alive.
class TrayGtk {
 public:
  TrayGtk(gtk::GObjectPtr<AppIndicator> indicator, gtk::GObjectPtr<GtkMenu> menu,
          std::filesystem::path icon_file)
      : indicator_(std::move(indicator)),
        menu_(std::move(menu)),
        icon_file_(std::move(icon_file)) {}
  ~TrayGtk();
  TrayGtk(const TrayGtk&) = delete;
  TrayGtk& operator=(const TrayGtk&) = delete;

  AppIndicator* indicator() const { return indicator_.get(); }
  GtkMenu* menu() const { return menu_.get(); }
  // The PNG the indicator shows; empty when the icon could not be written.
  const std::filesystem::path& icon_file() const { return icon_file_; }

 private:
  gtk::GObjectPtr<AppIndicator> indicator_;
  gtk::GObjectPtr<GtkMenu> menu_;
  std::filesystem::path icon_file_;
};

// Creates the tray with its menu and handlers; main thread only. The caller keeps it for
// as long as the icon should stay.
std::expected<std::unique_ptr<TrayGtk>, std::string> create_tray_gtk(TraySpec wanted,
                                                                     const AppHandle& app);

}  // namespace shell
