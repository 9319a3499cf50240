#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "shell/invocation.hpp"

namespace quorvel {

// The program's command handler: runs the page's commands from the command table,
// declines any other name.
bool dispatch(shell::Invocation& invocation);

// The result of get_config, members in the order appUrl, apiUrl, version, platform.
shell::Json desktop_config();

}  // namespace quorvel
