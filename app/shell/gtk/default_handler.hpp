#pragma once

#include <chrono>
#include <expected>
#include <string>

namespace shell::gtk {

// Hands an address to the desktop's default handler for its scheme through GIO. No shell
// and no command line are involved: the handler receives the address as a URI, so a text
// beginning with "-" can never be read as an option. Waits at most `limit` for the launch
// (not for the launched program) and reports failures as texts.
std::expected<void, std::string> launch_default_handler(
    const std::string& address, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace shell::gtk
