/*
 * Turns the host part of a URL into its serialised text or a fixed error. parse_host picks the
 * route: brackets lead to IPv6 for any scheme, other hosts of non-special schemes are only checked
 * and percent-encoded, and the rest are treated as domains. A domain is percent-decoded and mapped
 * to ASCII before ends_in_a_number decides whether it must be an IPv4 address. Addresses pass
 * through their numeric form and are written again from it, so different spellings of one address
 * give the same text. No state is kept between calls.
 */
#include "host.hpp"

#include <optional>
#include <vector>

#include "code_points.hpp"
#include "errors.hpp"
#include "idna.hpp"
#include "percent_encoding.hpp"
#include "utf8.hpp"

namespace url::detail {
namespace {

// Gives at least one part, since an empty input yields one empty part; callers rely on that when
// they use back(). "1.2." yields "1", "2" and "". The parts are views into the input.
std::vector<std::string_view> split_on_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = input.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(input.substr(start));
      return parts;
    }
    parts.push_back(input.substr(start, dot - start));
    start = dot + 1;
  }
}

// Values above this are out of range for every part, so larger numbers are clamped
// to it rather than overflowing.
constexpr std::uint64_t kNumberCeiling = std::uint64_t{1} << 40;

// The IPv4 number parser: decimal, "0x" hexadecimal or "0" octal. Nothing on failure.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  // A bare "0x" has no digits left and counts as zero.
  if (input.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : input) {
    const int digit = hex_value(c);
    // hex_value knows all sixteen digits, so the radix check is what rejects "8" in an octal part
    // or "a" in a decimal one.
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    if (value > kNumberCeiling) value = kNumberCeiling;
  }
  return value;
}

// The opaque-host parser: forbidden host code points fail, the rest is kept with
// controls, spaces and non-ASCII percent-encoded.
std::expected<std::string, std::string_view> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_code_point(c)) return std::unexpected(kInvalidDomainCharacter);
  }
  std::string out;
  out.reserve(input.size());
  percent_encode(input, encode_set(EncodeSetName::c0_control), out);
  return out;
}

std::expected<std::string, std::string_view> parse_domain(std::string_view input) {
  // Decoding comes first so that "%2E" separates labels like a plain dot. It can also produce
  // broken UTF-8, which is why the repair follows it.
  std::string domain = percent_decode(input);
  if (auto repaired = replace_ill_formed_utf8(domain)) domain = std::move(*repaired);

  auto ascii_domain = domain_to_ascii(domain);
  if (!ascii_domain) return std::unexpected(kInvalidIdna);
  // Checked after decoding and mapping, because a forbidden character may only show up then:
  // "a%2Fb" holds a "/" by now.
  for (char c : *ascii_domain) {
    if (is_forbidden_domain_code_point(c)) return std::unexpected(kInvalidDomainCharacter);
  }
  if (ends_in_a_number(*ascii_domain)) {
    auto ipv4 = parse_ipv4(*ascii_domain);
    if (!ipv4) return std::unexpected(ipv4.error());
    return serialize_ipv4(*ipv4);
  }
  return std::move(*ascii_domain);
}

}  // namespace

std::expected<std::string, std::string_view> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::unexpected(kInvalidIpv6);
    auto ipv6 = parse_ipv6(input.substr(1, input.size() - 2));
    if (!ipv6) return std::unexpected(ipv6.error());
    // Built by appending: GCC 12 warns falsely (-Wrestrict) about `"[" + std::string` once
    // it is inlined in an optimised build.
    std::string bracketed(1, '[');
    bracketed += serialize_ipv6(*ipv6);
    bracketed += ']';
    return bracketed;
  }
  if (is_opaque) return parse_opaque_host(input);
  if (input.empty()) return std::unexpected(kEmptyHost);
  return parse_domain(input);
}

bool ends_in_a_number(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  bool all_digits = !last.empty();
  for (char c : last) all_digits = all_digits && is_ascii_digit(c);
  // Digits alone are enough even when they are no valid number: "09" fails as octal, yet it must
  // reach parse_ipv4 and be refused there rather than pass as a domain.
  if (all_digits) return true;
  return parse_ipv4_number(last).has_value();
}

std::expected<std::uint32_t, std::string_view> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::unexpected(kInvalidIpv4);

  std::vector<std::uint64_t> numbers;
  numbers.reserve(parts.size());
  for (std::string_view part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return std::unexpected(kInvalidIpv4);
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::unexpected(kInvalidIpv4);
  }
  // The last number fills all the bytes that the earlier parts left over.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  // One part may use 32 bits, two leave 24 for the last, three 16 and four 8. "1.2.65536" has
  // three parts, so its limit is 2^16 = 65536 and it fails.
  if (numbers.back() >= limit) return std::unexpected(kInvalidIpv4);

  std::uint64_t ipv4 = numbers.back();
  for (std::size_t counter = 0; counter + 1 < numbers.size(); ++counter) {
    // The first number is the top byte however many parts there are, as long as there are two or
    // more: "127.1" is 1 + 127 * 2^24 = 2130706433.
    ipv4 += numbers[counter] << (8 * (3 - counter));
  }
  return static_cast<std::uint32_t>(ipv4);
}

std::expected<Ipv6Address, std::string_view> parse_ipv6(std::string_view input) {
  Ipv6Address address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  const auto c = [&]() -> char { return pointer < input.size() ? input[pointer] : '\0'; };
  const auto at_end = [&] { return pointer >= input.size(); };
  const auto fail = [] { return std::unexpected(kInvalidIpv6); };

  if (c() == ':') {
    if (input.size() < 2 || input[1] != ':') return fail();
    pointer += 2;
    ++piece_index;
    // A leading "::" counts as one zero piece, so writing goes on at piece 1; compress marks where
    // the pieces after the gap begin.
    compress = piece_index;
  }
  while (!at_end()) {
    // Stops a ninth piece before it is written past the array.
    if (piece_index == 8) return fail();
    if (c() == ':') {
      if (compress) return fail();
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && !at_end() && is_ascii_hex_digit(c())) {
      value = value * 0x10 + static_cast<unsigned>(hex_value(c()));
      ++pointer;
      ++length;
    }
    if (!at_end() && c() == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0) return fail();
      // The digits were read as hexadecimal; step back to read them again as decimal.
      pointer -= length;
      if (piece_index > 6) return fail();
      int numbers_seen = 0;
      while (!at_end()) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (c() == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return fail();
          }
        }
        if (at_end() || !is_ascii_digit(c())) return fail();
        while (!at_end() && is_ascii_digit(c())) {
          const auto number = static_cast<unsigned>(c() - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return fail();
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return fail();
          ++pointer;
        }
        // Two numbers share a piece: 192 then 168 gives 192 * 256 + 168 = 0xC0A8.
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return fail();
      break;
    }
    if (!at_end() && c() == ':') {
      ++pointer;
      if (at_end()) return fail();
    } else if (!at_end()) {
      return fail();
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // Moves the pieces after the gap to the end, last one first. "1::2" has 1 at index 0 and 2 at
    // index 2, with compress 2 and piece_index 3, so one swap puts 2 at index 7 and leaves zeros
    // between.
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return fail();
  }
  return address;
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((address >> (8 * i)) & 0xFF);
    if (i != 0) out.push_back('.');
  }
  return out;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  // The first longest run of two or more zero pieces is written as "::".
  std::size_t best_start = 8;
  // Starting at 1 keeps a single zero from being compressed; best_start 8 then matches no index.
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > best_length) {
      best_start = i;
      best_length = end - i;
    }
    i = end;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (i == best_start) {
      // The piece before has already written one colon, so only a run at the start needs both.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    char digits[4];
    int n = 0;
    unsigned piece = address[i];
    do {
      digits[n++] = kHex[piece & 0xF];
      piece >>= 4;
    } while (piece != 0);
    while (n > 0) out.push_back(digits[--n]);
    if (i != 7) out.push_back(':');
  }
  return out;
}

}  // namespace url::detail
