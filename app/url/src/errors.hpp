// The texts with which parsing fails.
#pragma once

#include <string_view>

namespace url::detail {

// These views point at string literals, so they stay valid however far an error is passed up.
// Parser::run copies the text into a std::string.
inline constexpr std::string_view kRelativeWithoutBase = "relative URL without a base";
inline constexpr std::string_view kRelativeWithOpaqueBase =
    "relative URL with a cannot-be-a-base base";
inline constexpr std::string_view kEmptyHost = "empty host";
inline constexpr std::string_view kInvalidPort = "invalid port number";
inline constexpr std::string_view kInvalidIpv4 = "invalid IPv4 address";
inline constexpr std::string_view kInvalidIpv6 = "invalid IPv6 address";
inline constexpr std::string_view kInvalidIdna = "invalid international domain name";
inline constexpr std::string_view kInvalidDomainCharacter = "invalid domain character";

}  // namespace url::detail
