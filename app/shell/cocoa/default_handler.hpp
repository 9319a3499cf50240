// Opening an address with the system's default handler, through NSWorkspace.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>

namespace shell::cocoa {

using Opened = std::function<void(std::expected<void, std::string>)>;

// Asks the system to open the address; done is called once, on a thread of AppKit's
// choosing, when the default handler has taken it or the system has given up.
void open_default(const std::string& address, Opened done);

// The same, waiting at most limit for the answer.
std::expected<void, std::string> open_default_and_wait(
    const std::string& address, std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace shell::cocoa
