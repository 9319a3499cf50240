#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "shell/json.hpp"

namespace shell {

// A value as it goes into a script the program gives a page: JSON text, which is a JavaScript
// expression; bytes that are not UTF-8 are replaced, so it stays one whatever the value holds.
std::string script_value(const Json& value);

// Puts `value` in place of the first `name` found from `from` on and moves `from` past it.
// Names are put in one after another, in the order they stand in the script, so a value never
// takes the place of a later name. A name that is not there changes nothing.
void put_in_place(std::string& script, std::size_t& from, std::string_view name,
                  std::string_view value);

}  // namespace shell
