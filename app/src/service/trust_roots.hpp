#pragma once

#include <string_view>

namespace quorvel::http {

// The public root authorities the client trusts, as PEM text compiled into the program
// (compressed) when it was built. The operating system's store is never consulted.
std::string_view builtin_trust_roots();

}  // namespace quorvel::http
