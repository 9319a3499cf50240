#pragma once

#include <chrono>
#include <string>

#include "shell/runtime.hpp"

namespace shell::gtk {

// Hands an address to the desktop's default handler for its scheme through GIO. No shell
// and no command line are involved: the handler receives the address as a URI, so a text
// beginning with "-" can never be read as an option. Returns at once; done is called on
// the main loop when the launch (not the launched program) has answered or failed, or
// after `limit`, when the launch is cancelled. Main thread only.
void launch_default_handler(const std::string& address, Opened done,
                            std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace shell::gtk
