#pragma once

#include <expected>
#include <string>

#include "shell/types.hpp"

namespace shell {

class Core;

// Creates the menu-bar icon with its menu and handlers. Called on the main thread only;
// the tray lives until the process ends.
std::expected<void, std::string> create_tray_gtk(TraySpec spec, const AppHandle& app);

}  // namespace shell
