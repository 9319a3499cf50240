// A URL parser that follows the WHATWG URL Standard, so that addresses mean the
// same here as they do in the web view.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace url {

class Url;

// Parses `input` (UTF-8; ill-formed sequences count as U+FFFD) as an absolute URL, or
// as a URL relative to `base`. Failure is one short lower-case text.
std::expected<Url, std::string> parse(std::string_view input, const Url* base = nullptr);

// Percent-encoder for query values: ASCII letters, digits, "-", ".", "_" and "~" are
// kept; every other UTF-8 byte becomes "%XX" in upper case.
std::string encode_query_value(std::string_view value);

// "%XX" with two hex digits becomes that byte; any other "%" stays as it is.
std::string percent_decode(std::string_view input);

class Url {
 public:
  // The serialised URL.
  std::string href() const;
  // The getters of the URL Standard's API ("https:", "example.com:8080", "?q", ...).
  std::string protocol() const;
  std::string username() const { return username_; }
  std::string password() const { return password_; }
  std::string host() const;
  std::string hostname() const { return host_.value_or(std::string{}); }
  std::string port() const;
  std::string pathname() const;
  std::string search() const;
  std::string hash() const;
  // The ASCII serialisation of the origin; "null" for opaque origins.
  std::string origin() const;

  // The scheme without ":", always lower case.
  std::string_view scheme() const { return scheme_; }
  // True for ftp, file, http, https, ws and wss.
  bool is_special() const;
  // True when the URL has a host, even an empty one ("file:///x" has the empty host).
  bool has_host() const { return host_.has_value(); }
  // True for URLs such as "mailto:x" or "quorvel:sprints/7", whose path is one string.
  bool has_opaque_path() const { return opaque_path_; }
  // The port when it is given and not the scheme's default.
  std::optional<std::uint16_t> port_number() const { return port_; }
  // The query without "?", or nothing when the URL has none ("?" alone gives "").
  const std::optional<std::string>& query() const { return query_; }
  // The fragment without "#", or nothing when the URL has none.
  const std::optional<std::string>& fragment() const { return fragment_; }

  friend bool operator==(const Url&, const Url&) = default;

 private:
  friend class Parser;
  Url() = default;

  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;  // serialised; "" is the empty host
  std::optional<std::uint16_t> port_;
  bool opaque_path_ = false;
  // With an opaque path, the one path string is the only segment.
  std::vector<std::string> path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

}  // namespace url
