/*
 * Tells whether JSON text breaks the depth limit, with the size limit set out of reach so that it
 * cannot be the breach reported.
 */
#include "shell/json_limits.hpp"

#include <limits>

namespace shell {

bool nests_deeper_than(std::string_view text, int max_depth) {
  auto breach = json_limit_breach(text, max_depth, std::numeric_limits<std::size_t>::max());
  return breach && breach->kind == JsonBreach::Kind::depth;
}

}  // namespace shell
