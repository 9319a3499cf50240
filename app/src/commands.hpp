#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "service/api_prefetch.hpp"
#include "service/update_prefetch.hpp"
#include "shell/invocation.hpp"

namespace quorvel {

// The program's command handler: runs the page's commands from the command table,
// declines any other name.
bool dispatch(shell::Invocation& invocation);
// The service calls begun at start, before the page asks for them; either may be null.
struct EarlyCalls {
  std::shared_ptr<UpdatePrefetch> update;  // answers the page's first check_update
  std::shared_ptr<ApiPrefetch> webview;    // answers the page's first api_fetch
};
// The same, with the calls begun at start.
shell::CommandHandler command_handler(EarlyCalls early);
// The same, with api_fetch kept to the API at api_url instead of the compiled-in one (tests
// with a server of their own).
shell::CommandHandler command_handler(EarlyCalls early, std::string api_url);

// The result of get_config, members in the order appUrl, apiUrl, version, platform.
shell::Json desktop_config();

}  // namespace quorvel
