#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "shell/invocation.hpp"

namespace quorvel {

// The program's command handler: takes the eight commands of the page, declines the rest.
bool dispatch(shell::Invocation& invocation);

// Reads one string argument by key, or the invalid-argument text.
std::expected<std::string, std::string> string_argument(std::string_view command,
                                                        const shell::Payload& payload,
                                                        std::string_view key);

// The result of get_config, members in the order appUrl, apiUrl, version, platform.
shell::Json desktop_config();

}  // namespace quorvel
