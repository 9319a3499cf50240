#pragma once

#include <optional>
#include <string>

namespace shell::gtk {

// The application GIO names for a scheme (the default handler of x-scheme-handler/<scheme>),
// by its display name.
std::optional<std::string> scheme_application(const std::string& scheme);

}  // namespace shell::gtk
