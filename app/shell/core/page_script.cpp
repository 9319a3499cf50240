/*
 * Writes values into script text as JSON literals, moving the search position past each one so
 * that inserted text is never taken for a later placeholder.
 */
#include "shell/page_script.hpp"

namespace shell {

std::string script_value(const Json& value) {
  // ASCII-only output, with invalid UTF-8 replaced where dump would otherwise throw.
  return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

void put_in_place(std::string& script, std::size_t& from, std::string_view name,
                  std::string_view value) {
  auto at = script.find(name, from);
  if (at == std::string::npos) return;
  script.replace(at, name.size(), value);
  from = at + value.size();
}

}  // namespace shell
