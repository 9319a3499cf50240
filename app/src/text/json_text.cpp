/*
 * Builds the wording of errors about JSON values of the wrong type, bad command arguments and
 * absent fields. The functions keep no state and add no position; invalid_type sets the
 * description from unexpected_kind into its sentence.
 */
#include "text/json_text.hpp"

namespace quorvel {

std::string unexpected_kind(const shell::Json& value) {
  using Type = shell::Json::value_t;
  switch (value.type()) {
    case Type::null:
      return "null";
    case Type::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Type::number_integer:
    case Type::number_unsigned:
      return "integer `" + value.dump() + "`";
    case Type::number_float:
      return "floating point `" + value.dump() + "`";
    case Type::string:
      // dump() supplies the quotes and escapes, so a string holding a quote or line feed still
      // reads as one token on one line.
      return "string " + value.dump();
    case Type::array:
      return "sequence";
    case Type::object:
      return "map";
    default:
      return "bytes";
  }
}

std::string invalid_type(const shell::Json& value, std::string_view expected) {
  return "invalid type: " + unexpected_kind(value) + ", expected " + std::string(expected);
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view message) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(message);
}

std::string missing_field(std::string_view name) {
  return "missing field `" + std::string(name) + "`";
}

}  // namespace quorvel
