// Domain to ASCII: UTS #46 processing of a host name, configured as browsers do.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace url::detail {

// Maps, normalises and Punycode-encodes `domain` (UTF-8, already percent-decoded).
// Hyphen placement and DNS length limits are not enforced, as in browsers.
std::expected<std::string, std::string> domain_to_ascii(std::string_view domain);

}  // namespace url::detail
