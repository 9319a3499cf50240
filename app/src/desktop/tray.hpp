#pragma once

#include <expected>
#include <string>

#include "shell/app_handle.hpp"

namespace quorvel {

// Creates the two menu items, the menu and the tray icon, in that order; the first
// failure is returned and nothing after it is created.
std::expected<void, std::string> install_tray(const shell::AppHandle& app);

void on_tray_menu(const shell::AppHandle& app, const std::string& item_id);
void on_tray_icon(const shell::AppHandle& app, const shell::TrayEvent& event);

}  // namespace quorvel
