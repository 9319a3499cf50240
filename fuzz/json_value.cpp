// The strict reader of one JSON value (service answers, update answers, session files)
// against the JSON library the rest of the program uses: on UTF-8 text both accept the same
// documents and read the same value, except where the reader is deliberately stricter
// (nesting deeper than its limit, more values than its limit, anything after a NUL byte).
#include "fuzz_check.hpp"
#include "shell/json.hpp"
#include "shell/json_limits.hpp"
#include "text/json_reader.hpp"
#include "text/text.hpp"

namespace {

// Values and object keys of a value, as the limit counts them.
std::size_t count_values(const shell::Json& value) {
  std::size_t count = 1;
  if (value.is_object()) {
    for (const auto& member : value.items()) count += 1 + count_values(member.value());
  } else if (value.is_array()) {
    for (const auto& item : value) count += count_values(item);
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  auto value = quorvel::read_one_json_value(text);
  if (!quorvel::is_valid_utf8(text)) return 0;
  auto reference = shell::Json::parse(text, nullptr, false);
  if (value) {
    fuzz::check(!shell::nests_deeper_than(text), "the reader keeps to the nesting limit", text);
    fuzz::check(!shell::json_limit_breach(text), "the reader keeps to the value limit", text);
    fuzz::check(!reference.is_discarded(), "what the reader accepts is JSON", text);
    fuzz::check(*value == reference, "the reader reads the value the JSON library reads", text);
    // The one pass over the text never counts fewer values than the reader builds.
    const std::size_t built = count_values(*value);
    fuzz::check(shell::json_limit_breach(text, shell::kMaxJsonDepth, built - 1).has_value(),
                "the count is no lower than what the reader builds", text);
  } else if (!reference.is_discarded() && text.find('\0') == std::string_view::npos) {
    // (The library takes a NUL byte as the end of the text; the reader rightly does not.)
    // Measured on the text: a walk over the library's value recurses once per level.
    fuzz::check(shell::json_limit_breach(text).has_value(),
                "the reader accepts JSON within its limits", text);
  }
  return 0;
}
