#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/json.hpp"

namespace quorvel {

// A strict JSON reader that knows where it is: errors name the line (from 1) and the column
// of the last character read (0 before the first), the way people count when they open the
// file in an editor.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  // Skips white space and returns the next character without taking it.
  std::optional<char> peek();
  // Takes the next character.
  char take();
  bool at_end() { return !peek().has_value(); }

  // The first call checks the rest of the text first (check_limits).
  std::expected<shell::Json, std::string> read_value();
  std::expected<std::string, std::string> read_string();  // after the opening quote

  using Step = std::expected<void, std::string>;
  // Reads one object, from its "{" (next) to its "}", member by member: on_key sees each
  // key as soon as it is read, where a duplicate is reported; read_member then reads that
  // member's value from this reader. An error from either ends the reading with it.
  Step read_members(const std::function<Step(const std::string& key)>& on_key,
                    const std::function<Step(const std::string& key)>& read_member);

  // Refuses what is left of the text, before anything of it is built, when it nests deeper
  // than shell::kMaxJsonDepth or holds more than shell::kMaxJsonValues values: one pass
  // over the bytes, so no text costs more to refuse than to look at.
  Step check_limits() const;

  // "{message} at line {line} column {column}"
  std::string error(std::string_view message) const;

 private:
  std::expected<shell::Json, std::string> read_value(int depth);
  std::expected<shell::Json, std::string> read_array(int depth);
  std::expected<shell::Json, std::string> read_object(int depth);
  std::expected<shell::Json, std::string> read_number();
  std::expected<shell::Json, std::string> read_literal(std::string_view word, shell::Json value);
  std::expected<unsigned, std::string> read_hex4();

  std::string_view text_;
  std::size_t offset_ = 0;
  std::size_t line_ = 1;
  std::size_t column_ = 0;
  bool limits_checked_ = false;
};

// Exactly one JSON value, white space around it allowed; nothing for anything else.
std::optional<shell::Json> read_one_json_value(std::string_view text);

}  // namespace quorvel
