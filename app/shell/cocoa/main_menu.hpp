// The application's default main menu.
#pragma once

#include <string>

namespace shell::cocoa {

// Installs the standard menus: the application menu, File, Edit (so that cut, copy, paste
// and undo reach the web view through the responder chain), View, Window and Help.
void install_main_menu(const std::string& product_name);

}  // namespace shell::cocoa
