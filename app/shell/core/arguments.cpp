/*
 * Words the errors for command arguments of the wrong shape, and takes one string out of a
 * command's payload. unexpected_kind names the value found, invalid_type sets it against what was
 * expected, and invalid_args puts the key and command in front; string_argument returns such a
 * text as its error.
 */
#include "shell/arguments.hpp"

namespace shell {

// Scalars are shown with their value, containers only by kind: 5 gives integer `5`, a string keeps
// the JSON quotes and escapes from dump(), and [1,2] gives just sequence.
std::string unexpected_kind(const Json& value) {
  using Type = Json::value_t;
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
      return "string " + value.dump();
    case Type::array:
      return "sequence";
    case Type::object:
      return "map";
    default:
      return "bytes";
  }
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + unexpected_kind(value) + ", expected " + std::string(expected);
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view message) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(message);
}

std::string missing_field(std::string_view name) {
  return "missing field `" + std::string(name) + "`";
}

std::expected<std::string, std::string> string_argument(std::string_view command,
                                                        const Payload& payload,
                                                        std::string_view key) {
  const auto* arguments = std::get_if<Json>(&payload);
  if (arguments == nullptr) {
    return std::unexpected(invalid_args(key, command,
                                        "command " + std::string(command) +
                                            " expected a value for key " + std::string(key) +
                                            " but the IPC call used a bytes payload"));
  }
  auto member = arguments->is_object() ? arguments->find(key) : arguments->end();
  // A payload that is not an object, such as null or an array, is reported as a missing key. A key
  // that is present with the value null passes here and fails the string check below, as invalid
  // type: null, expected a string.
  if (!arguments->is_object() || member == arguments->end()) {
    return std::unexpected(invalid_args(
        key, command,
        "command " + std::string(command) + " missing required key " + std::string(key)));
  }
  if (!member->is_string())
    return std::unexpected(invalid_args(key, command, invalid_type(*member, "a string")));
  return member->get<std::string>();
}

}  // namespace shell
