#pragma once

#include <webkit2/webkit2.h>

#include "shell/runtime.hpp"

namespace shell::gtk {

// Serves the packaged page under its own scheme on the context. The scheme is display-isolated
// (pages of other schemes can neither load nor navigate to it, and its own pages get no
// access to local files), secure, and CORS-enabled so module scripts marked crossorigin load
// from it.
void register_packaged_scheme(WebKitWebContext* context, RuntimeHost& host);

}  // namespace shell::gtk
