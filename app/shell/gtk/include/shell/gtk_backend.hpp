#pragma once

#include <memory>

#include "shell/runtime.hpp"

namespace shell {

// The Linux backend: GTK 3 windows with WebKitGTK web views and an AppIndicator tray. The
// program hands it to the Builder; nothing else chooses a backend.
std::unique_ptr<Runtime> make_gtk_runtime();

}  // namespace shell
