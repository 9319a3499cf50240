#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <optional>

#include "shell/config.hpp"

namespace shell::gtk {

// What a failed main-frame load of `uri` calls for: the program's own page with a reason,
// or nothing (a load stopped on purpose, one that a download or a policy decision replaced, and
// every address that is not a web page, the packaged page among them). `certificate_failed`:
// the engine refused this load's certificate before it reported the failure.
std::optional<LoadFailure> classify_load_failure(const char* uri, const GError* error,
                                                 bool network_available,
                                                 bool certificate_failed = false);

}  // namespace shell::gtk
