// Opening an address with the system's default handler, through NSWorkspace.
#pragma once

#include <expected>
#include <functional>
#include <string>

namespace shell::cocoa {

using Opened = std::function<void(std::expected<void, std::string>)>;

// Asks the system to open the address; done is called once, on a thread of AppKit's
// choosing, when the default handler has taken it or the system has given up.
void open_default(const std::string& address, Opened done);

}  // namespace shell::cocoa
