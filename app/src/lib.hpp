#pragma once

#include <expected>
#include <memory>
#include <string>

#include "shell/app_handle.hpp"
#include "shell/runtime.hpp"

namespace quorvel {

// Assembles the shell on the given backend and hands the main thread to its event loop for
// good. The process's arguments go to the plug-ins that hand a later start over to the
// running instance.
[[noreturn]] void run(std::unique_ptr<shell::Runtime> backend, int argc, char** argv);

// Called once on the main thread after the window `main` exists.
std::expected<void, std::string> setup(const shell::AppHandle& app);

}  // namespace quorvel
