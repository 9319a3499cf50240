#pragma once

#include <string>
#include <string_view>

#include "shell/json.hpp"

namespace quorvel {

// How a value is named in a type error: null, boolean `true`, integer `5`,
// floating point `1.5`, string "x", sequence, map.
std::string unexpected_kind(const shell::Json& value);

// "invalid type: {}, expected {}"
std::string invalid_type(const shell::Json& value, std::string_view expected);

// "invalid args `{}` for command `{}`: {}"
std::string invalid_args(std::string_view key, std::string_view command, std::string_view message);

// "missing field `{}`"
std::string missing_field(std::string_view name);

}  // namespace quorvel
