#pragma once

#include <string>

#include "shell/config.hpp"

namespace shell {

// The page script that makes the configured early calls for the packaged page (see
// EarlyPageCall) and asks the engine to connect ahead to Config::preconnect_origin; empty
// when there is neither. It runs after the bridge script, in every top frame, and does
// nothing in any page but the packaged one.
std::string early_calls_script(const Config& config);

}  // namespace shell
