// UTF-8 checking for the parser's input.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace url::detail {

// Nothing when `input` is well-formed UTF-8; otherwise a copy in which every
// ill-formed subsequence (maximal subpart) is replaced by U+FFFD, the way a browser
// decodes bytes into the text that its URL parser sees.
std::optional<std::string> replace_ill_formed_utf8(std::string_view input);

}  // namespace url::detail
