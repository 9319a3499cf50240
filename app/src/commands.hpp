#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "service/update_prefetch.hpp"
#include "shell/invocation.hpp"

namespace quorvel {

// The program's command handler: runs the page's commands from the command table,
// declines any other name.
bool dispatch(shell::Invocation& invocation);
// The same, with an update check begun at start that answers the page's first check_update.
shell::CommandHandler command_handler(std::shared_ptr<UpdatePrefetch> prefetch);

// The result of get_config, members in the order appUrl, apiUrl, version, platform.
shell::Json desktop_config();

}  // namespace quorvel
