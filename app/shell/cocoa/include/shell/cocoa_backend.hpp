#pragma once

#include <memory>

#include "shell/runtime.hpp"

namespace shell {

// The macOS backend: AppKit windows with WKWebView web views and an NSStatusItem tray. The
// program hands it to the Builder; nothing else chooses a backend.
std::unique_ptr<Runtime> make_cocoa_runtime();

}  // namespace shell
