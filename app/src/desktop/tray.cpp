/*
 * Puts an icon with a two-item menu in the system tray and routes its events. The ids given to the
 * menu items during installation are the strings that on_tray_menu compares, so both places must
 * change together.
 */
#include "desktop/tray.hpp"

#include "desktop/window.hpp"

namespace quorvel {

std::expected<void, std::string> install_tray(const shell::AppHandle& app) {
  auto show = app.create_menu_item("show", "Show Quorvel", true);
  if (!show) return std::unexpected(show.error());
  auto quit = app.create_menu_item("quit", "Quit", true);
  if (!quit) return std::unexpected(quit.error());
  auto menu = app.create_menu({*show, *quit});
  if (!menu) return std::unexpected(menu.error());
  auto icon = app.default_window_icon();
  if (!icon) return std::unexpected("the application has no default window icon");

  shell::TraySpec tray;
  tray.icon = icon;
  tray.icon_is_template = false;
  tray.tooltip = "Quorvel";
  tray.menu = *menu;
  tray.on_menu = on_tray_menu;
  // The callback outlives this call, so it captures the handle by value.
  tray.on_icon = [app](const shell::TrayEvent& event) { on_tray_icon(app, event); };
  return app.create_tray(std::move(tray));
}

void on_tray_menu(const shell::AppHandle& app, const std::string& item_id) {
  if (item_id == "show") {
    show_main_window(app);
  } else if (item_id == "quit") {
    if (!app.request_exit(0)) app.cleanup_and_exit(0);
  }
}

void on_tray_icon(const shell::AppHandle& app, const shell::TrayEvent& event) {
  // Only the release of the left button counts, so one press and release shows the window once.
  if (event.kind == shell::TrayEvent::Kind::click && event.button == shell::MouseButton::left &&
      event.state == shell::ButtonState::up) {
    show_main_window(app);
  }
}

}  // namespace quorvel
