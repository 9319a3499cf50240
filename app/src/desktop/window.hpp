#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "shell/app_handle.hpp"

namespace quorvel {

// Shows and focuses the window `main`; a closed one is first created again as at start (the
// configured window on the sign-in page). Failures are ignored.
void show_main_window(const shell::AppHandle& app);

// Loads an absolute http or https address into the window `main`, re-creating the window
// when it was closed. Fails with the URL parser's or the shell's text, or refuses any other
// scheme.
// `use`: `once` for an address that admits one visit (the web app's sign-in ticket), which
// the window then never loads again.
std::expected<void, std::string> open_in_main_window(
    const shell::AppHandle& app, std::string_view address,
    shell::AddressUse use = shell::AddressUse::lasting);

}  // namespace quorvel
