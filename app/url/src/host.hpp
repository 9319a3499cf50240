// The host parser and serialiser: domains, IPv4 and IPv6 addresses, opaque hosts.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace url::detail {

// Parses a host and returns it serialised ("example.com", "127.0.0.1", "[::1]").
// `is_opaque` is set for URLs of non-special schemes, whose hosts are kept as
// written apart from percent-encoding. Failure is one of the fixed error texts.
std::expected<std::string, std::string_view> parse_host(std::string_view input, bool is_opaque);

using Ipv6Address = std::array<std::uint16_t, 8>;

std::expected<std::uint32_t, std::string_view> parse_ipv4(std::string_view input);
std::expected<Ipv6Address, std::string_view> parse_ipv6(std::string_view input);
std::string serialize_ipv4(std::uint32_t address);
// Without the brackets.
std::string serialize_ipv6(const Ipv6Address& address);

// Whether the last label looks like a number, which makes the name an IPv4 address.
bool ends_in_a_number(std::string_view input);

}  // namespace url::detail
