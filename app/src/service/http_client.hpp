#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/trust_anchors.hpp"
#include "shell/stop_token.hpp"

namespace quorvel::http {

// Bounds on every exchange, so a dead or hostile server ends in a clear text instead of a
// page that waits for ever. Tests shrink them; the program always uses the defaults.
struct Settings {
  std::chrono::milliseconds connect_timeout{15'000};
  std::chrono::milliseconds total_timeout{60'000};
  std::size_t max_body_bytes = 16 * 1024 * 1024;
  // The roots a server's certificate must chain to; null means the built-in list, as in the
  // program. Tests hand in the built-in list plus the root of their own server here
  // (TrustAnchors::builtin_and), never through the environment.
  std::shared_ptr<const TrustAnchors> trust_anchors;
  // When stopped, an exchange in progress gives up within about a second, and none starts.
  shell::StopToken cancel;
};

struct Header {
  std::string name;
  std::string value;
};

struct Request {
  std::string method = "GET";  // GET, PUT, POST, PATCH or DELETE
  std::string url;             // parsed with the URL Standard's rules before anything is sent
  std::vector<Header> headers;
  std::optional<std::string> body;
  // When false, an answer outside 200..299 is taken without reading its body.
  bool read_error_bodies = true;
};

struct Response {
  int status = 0;
  std::vector<Header> headers;  // of the final answer, as they arrived
  std::string body;

  // The first value of a header, by case-insensitive name.
  std::optional<std::string> header(std::string_view name) const;
};

// Sends one request with a fresh connection and reads the whole answer. Failures are the
// texts the page shows: "builder error", "error sending request for url (...)", "error
// following redirect for url (...)", "operation timed out for url (...)", "request or
// response body error".
std::expected<Response, std::string> send(const Request& request, const Settings& settings = {});

// The standard reason phrase of a status code ("Not Found"), or empty when there is none.
std::string_view reason_phrase(int status);

inline constexpr std::string_view kBuilderError = "builder error";
inline constexpr std::string_view kBodyError = "request or response body error";
inline constexpr std::string_view kDecodeError = "error decoding response body";

}  // namespace quorvel::http
