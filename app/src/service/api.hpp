#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "service/http_client.hpp"
#include "shell/invocation.hpp"

namespace quorvel {

// The argument record of api_fetch, given under the key `args`.
struct ApiFetchArgs {
  std::string api_url;
  std::string path;
  std::optional<std::string> method;
  std::optional<shell::Json> body;  // never holds null
  std::optional<std::string> token;
};

// Decodes `args` as an object or as an array of the five values in declaration order;
// failures are the invalid-argument text of the command.
std::expected<ApiFetchArgs, std::string> decode_api_fetch_args(const shell::Payload& payload);

// The base without its trailing "/"s and the path without its leading ones, joined by one "/".
std::string join_api_address(std::string_view api_url, std::string_view path);

// Whether the page's `args` name the API at api_base (trailing "/"s aside): the page may
// send its token to the program's own service only. Otherwise a text saying so.
std::expected<void, std::string> check_api_base(const ApiFetchArgs& args,
                                                std::string_view api_base);

// The body as it goes on the wire: compact, object members in byte order at every depth.
std::string request_body_text(const shell::Json& body);

// Turns a completed exchange into the page's answer: the envelope's payload, or the
// "{status}:{code}:{message}" / "{status}:invalid:{message}" texts.
std::expected<shell::Json, std::string> read_api_answer(const http::Response& response);

// Sends one request to the desktop API and unwraps its answer. A `path` that is not plain
// segments (dot segments, plain or percent-encoded; encoded "/" or "\"; a backslash), or
// that resolves outside `apiUrl` + "/", is refused and nothing is sent.
std::expected<shell::Json, std::string> api_fetch(const shell::Payload& payload);
std::expected<shell::Json, std::string> api_fetch(const shell::Payload& payload,
                                                  const http::Settings& settings);

}  // namespace quorvel
