// The strict reader of one JSON value (service answers, update answers, session files)
// against the JSON library the rest of the program uses: on UTF-8 text both accept the same
// documents and read the same value, except where the reader is deliberately stricter
// (nesting deeper than its limit, anything after a NUL byte).
#include <algorithm>

#include "fuzz_check.hpp"
#include "shell/json.hpp"
#include "text/json_reader.hpp"
#include "text/text.hpp"

namespace {

constexpr int kReaderDepthLimit = 128;

int depth_of(const shell::Json& value) {
  int deepest = 0;
  if (value.is_structured()) {
    for (const auto& item : value) deepest = std::max(deepest, depth_of(item));
    return deepest + 1;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  auto value = quorvel::read_one_json_value(text);
  if (!quorvel::is_valid_utf8(text)) return 0;
  auto reference = shell::Json::parse(text, nullptr, false);
  if (value) {
    fuzz::check(!reference.is_discarded(), "what the reader accepts is JSON", text);
    fuzz::check(*value == reference, "the reader reads the value the JSON library reads", text);
  } else if (!reference.is_discarded() && text.find('\0') == std::string_view::npos) {
    // (The library takes a NUL byte as the end of the text; the reader rightly does not.)
    fuzz::check(depth_of(reference) > kReaderDepthLimit, "the reader accepts JSON", text);
  }
  return 0;
}
