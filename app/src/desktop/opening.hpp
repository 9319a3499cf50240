#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "shell/app_handle.hpp"
#include "shell/invocation.hpp"
#include "shell/json.hpp"

namespace quorvel {

// Puts the service's web app (or any http or https address) into the main window.
std::expected<shell::Json, std::string> open_quorvel(const shell::AppHandle& app,
                                                     std::string_view address);

inline constexpr std::string_view kOnlyWebAddressesOpenOutside =
    "only http and https addresses open in the browser";

// Hands an http or https address, in the URL parser's form, to the system's default handler,
// and settles the command once the launch has answered; the caller's thread does not wait
// for it. Any other address is refused with the parser's text or kOnlyWebAddressesOpenOutside.
void open_external(const shell::AppHandle& app, std::string_view address,
                   shell::Responder responder);

}  // namespace quorvel
