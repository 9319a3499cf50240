#pragma once

#include <string_view>

namespace shell {

// How deeply arrays and objects may nest in any JSON the program reads from outside: the
// page's messages, the service's answers, the session file. The page's deepest message
// nests three levels; the bound keeps every later walk over a value (writing it out,
// copying it, comparing it), which recurses once per level, far from the stack's end.
inline constexpr int kMaxJsonDepth = 64;

// Whether text opens more than max_depth arrays or objects inside each other, brackets
// inside strings not counted. One pass with a counter, so it is safe on any input, JSON
// or not, however deep; it is meant to run before a parser builds anything.
bool nests_deeper_than(std::string_view text, int max_depth = kMaxJsonDepth);

}  // namespace shell
