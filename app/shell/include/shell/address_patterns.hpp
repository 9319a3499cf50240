#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell {

// Whether `address` matches one of the "prefix*" patterns ("https://*") that say what may go
// to the system's default handler; a pattern without the star matches only itself. The
// opener's command and the window's navigation ask the same question.
bool opener_allows(std::string_view address, const std::vector<std::string>& patterns);

}  // namespace shell
