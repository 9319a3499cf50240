#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "shell/invocation.hpp"
#include "shell/json.hpp"

// How commands and plug-ins read their arguments, and the texts every reader of JSON uses
// for what it rejects, so the page sees one wording whoever answers.
namespace shell {

// How a value is named in a type error: null, boolean `true`, integer `5`,
// floating point `1.5`, string "x", sequence, map.
std::string unexpected_kind(const Json& value);

// "invalid type: {}, expected {}"
std::string invalid_type(const Json& value, std::string_view expected);

// "invalid args `{}` for command `{}`: {}"
std::string invalid_args(std::string_view key, std::string_view command, std::string_view message);

// "missing field `{}`"
std::string missing_field(std::string_view name);

// One string argument by key, or the invalid-argument text naming the command and key.
std::expected<std::string, std::string> string_argument(std::string_view command,
                                                        const Payload& payload,
                                                        std::string_view key);

}  // namespace shell
