/*
 * Carries one API request from the page to the service and turns the reply into a JSON value or an
 * error text. The payload is decoded into ApiFetchArgs, from an object by member name or from an
 * array by position, and both forms store their values through the same per-field step. The
 * address is then joined and checked, along with the method, before anything is sent, so a refused
 * call causes no network traffic. The reply is judged by its JSON content rather than by its HTTP
 * status. No state is kept between calls, and failures travel as strings in std::expected.
 */
#include "service/api.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <vector>

#include "shell/arguments.hpp"
#include "text/json_reader.hpp"
#include "text/text.hpp"
#include "url/url.hpp"

namespace quorvel {

namespace {

using shell::Json;
using Answer = std::expected<Json, std::string>;

constexpr std::string_view kCommand = "api_fetch";
constexpr std::string_view kKey = "args";
// The order is a contract: assign switches on these positions, decode_sequence reads array
// elements by them, and decode_record requires the first two. Reordering or inserting a name means
// changing all three.
constexpr std::array<std::string_view, 5> kFields = {"apiUrl", "path", "method", "body", "token"};
constexpr std::array<std::string_view, 5> kMethods = {"GET", "PUT", "POST", "PATCH", "DELETE"};

std::unexpected<std::string> bad_args(std::string_view message) {
  return std::unexpected(shell::invalid_args(kKey, kCommand, message));
}

std::expected<std::string, std::string> required_string(const Json& value) {
  if (!value.is_string()) return std::unexpected(shell::invalid_type(value, "a string"));
  return value.get<std::string>();
}

// Null counts the same as a member left out; any other value that is not a string is still an
// error.
std::expected<std::optional<std::string>, std::string> optional_string(const Json& value) {
  if (value.is_null()) return std::nullopt;
  return required_string(value);
}

// Stores one member by its position in the declaration order; the message on a type error.
std::expected<void, std::string> assign(ApiFetchArgs& args, std::size_t field, const Json& value) {
  std::expected<void, std::string> done;
  auto store = [&done](auto decoded, auto& target) {
    if (decoded) {
      target = std::move(*decoded);
    } else {
      done = std::unexpected(decoded.error());
    }
  };
  switch (field) {
    case 0:
      store(required_string(value), args.api_url);
      break;
    case 1:
      store(required_string(value), args.path);
      break;
    case 2:
      store(optional_string(value), args.method);
      break;
    case 3:
      // A null body leaves the field unset, so the request goes out with neither a body nor a
      // Content-Type header.
      if (!value.is_null()) args.body = value;
      break;
    default:
      store(optional_string(value), args.token);
      break;
  }
  return done;
}

std::expected<ApiFetchArgs, std::string> decode_record(const Json& record) {
  ApiFetchArgs args;
  std::array<bool, kFields.size()> seen{};
  for (const auto& [name, value] : record.items()) {
    auto field = std::ranges::find(kFields, name);
    // Unknown members are skipped, not refused.
    if (field == kFields.end()) continue;
    auto index = static_cast<std::size_t>(field - kFields.begin());
    if (auto stored = assign(args, index, value); !stored) return bad_args(stored.error());
    seen[index] = true;
  }
  // Only apiUrl and path must be present. When both are missing, the error names apiUrl, the first
  // in the declaration order.
  for (std::size_t required : {0u, 1u}) {
    if (!seen[required]) return bad_args(shell::missing_field(kFields[required]));
  }
  return args;
}

// Unlike the object form, an array must hold exactly five elements, with null standing for an
// optional one. Types are checked before the length: three elements with a number in second place
// give the type error, while three good ones give "invalid length 3".
std::expected<ApiFetchArgs, std::string> decode_sequence(const Json& values) {
  ApiFetchArgs args;
  const std::size_t count = values.size();
  for (std::size_t index = 0; index < std::min(count, kFields.size()); ++index) {
    if (auto stored = assign(args, index, values[index]); !stored) return bad_args(stored.error());
  }
  if (count < kFields.size()) {
    return bad_args("invalid length " + std::to_string(count) +
                    ", expected struct ApiFetchArgs with 5 elements");
  }
  if (count > kFields.size()) {
    return bad_args("invalid length " + std::to_string(count) +
                    ", expected fewer elements in array");
  }
  return args;
}

// Full Unicode upper case, as the method name is reported in that form.
std::string upper_case(std::string_view text) {
  std::string out;
  auto unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result independent of the user's language; under Turkish rules "i"
  // would become a dotted capital and "patch"-like names with an "i" would change.
  unicode.toUpper(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

// Rebuilds the value with the members of every object, at any depth, inserted in byte order of
// their names. Arrays keep their element order, since that carries meaning.
Json sorted_members(const Json& value) {
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& item : value) out.push_back(sorted_members(item));
    return out;
  }
  if (!value.is_object()) return value;
  std::vector<std::string> names;
  for (const auto& [name, member] : value.items()) names.push_back(name);
  std::ranges::sort(names);  // std::string compares bytes as unsigned values
  Json out = Json::object();
  for (const auto& name : names) out[name] = sorted_members(value.at(name));
  return out;
}

// Only visible ASCII and tabs make a usable Content-Type; anything else counts as none.
std::string content_type_text(const http::Response& response) {
  auto value = response.header("Content-Type");
  if (!value) return {};
  bool visible = std::ranges::all_of(
      *value, [](unsigned char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
  return visible ? *value : std::string();
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

// A segment the URL parser, or a server that decodes before it resolves, would take as a
// step up or as more than one segment: dots (plain or percent-encoded), encoded separators.
bool plain_segment(std::string_view segment) {
  std::string decoded_dots;
  for (std::size_t at = 0; at < segment.size(); ++at) {
    // The length test lets a cut-off escape at the end, such as "%2", fall through and be copied
    // as ordinary text.
    if (segment[at] == '%' && at + 3 <= segment.size()) {
      auto code = segment.substr(at, 3);
      if (equals_ignoring_ascii_case(code, "%2f") || equals_ignoring_ascii_case(code, "%5c"))
        return false;
      if (equals_ignoring_ascii_case(code, "%2e")) {
        decoded_dots += '.';
        at += 2;
        continue;
      }
    }
    decoded_dots += segment[at];
  }
  // Only a segment made up entirely of one or two dots is refused: "%2E." becomes ".." and fails,
  // while "..." and "v1..2" pass.
  return decoded_dots != "." && decoded_dots != "..";
}

// The part of the path before its query or fragment: plain segments, no backslash.
bool plain_path(std::string_view path) {
  path = path.substr(0, path.find_first_of("?#"));
  if (path.find('\\') != std::string_view::npos) return false;
  // Walks the segments between slashes. On the last one slash is npos, so the length passed to
  // substr runs past the end and is clamped to the rest. Empty segments, as in "a//b", pass.
  for (std::size_t start = 0;;) {
    auto slash = path.find('/', start);
    if (!plain_segment(path.substr(start, slash - start))) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// Whether the joined address, as the URL parser resolves it, is still below the base.
bool below_base(std::string_view api_url, std::string_view joined) {
  auto base = url::parse(std::string(trim_trailing_slashes(api_url)));
  auto address = url::parse(std::string(joined));
  // An address that does not parse is sent nowhere: the client reports its builder error.
  if (!base || !address) return true;
  std::string prefix = base->href();
  if (!prefix.ends_with('/')) prefix += '/';
  return address->href().starts_with(prefix);
}

std::string string_member_or(const Json& value, std::string_view name, std::string fallback) {
  if (!value.is_object()) return fallback;
  auto member = value.find(name);
  return member != value.end() && member->is_string() ? member->get<std::string>() : fallback;
}

}  // namespace

std::expected<ApiFetchArgs, std::string> decode_api_fetch_args(const shell::Payload& payload) {
  const auto* arguments = std::get_if<Json>(&payload);
  if (arguments == nullptr) {
    return bad_args(
        "command api_fetch expected a value for key args but the IPC call used a "
        "bytes payload");
  }
  // The type is tested before find, so a payload that is not an object yields end() and gets the
  // same missing-key message.
  auto args = arguments->is_object() ? arguments->find(kKey) : arguments->end();
  if (!arguments->is_object() || args == arguments->end())
    return bad_args("command api_fetch missing required key args");
  if (args->is_object()) return decode_record(*args);
  if (args->is_array()) return decode_sequence(*args);
  return bad_args(shell::invalid_type(*args, "struct ApiFetchArgs"));
}

std::string join_api_address(std::string_view api_url, std::string_view path) {
  api_url = trim_trailing_slashes(api_url);
  while (path.starts_with('/')) path.remove_prefix(1);
  return std::string(api_url) + "/" + std::string(path);
}

// Compares the text apart from trailing slashes, without parsing, so another spelling of the same
// address, such as a capital in the host, is refused.
std::expected<void, std::string> check_api_base(const ApiFetchArgs& args,
                                                std::string_view api_base) {
  if (trim_trailing_slashes(args.api_url) == trim_trailing_slashes(api_base)) return {};
  return std::unexpected("api_fetch only calls the desktop API at " + std::string(api_base));
}

std::string request_body_text(const Json& body) {
  // Compact output with non-ASCII characters left unescaped; invalid UTF-8 in a string is replaced
  // instead of making dump throw.
  return sorted_members(body).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Errors have the form "status:code:message": a 422 reply of {"code":"taken","error":"In use"}
// gives "422:taken:In use". Success needs "ok" to be the boolean true, whatever the status.
Answer read_api_answer(const http::Response& response) {
  const std::string status = std::to_string(response.status);
  auto value = read_one_json_value(utf8_lossy(response.body));
  if (!value) {
    std::string message = "Could not read the server response.";
    if (response.status == 404) {
      message = "Desktop API is not available on this server yet (404).";
    } else if (content_type_text(response).find("text/html") != std::string::npos) {
      message = "Server returned a web page instead of JSON.";
    }
    return std::unexpected(status + ":invalid:" + message);
  }
  if (value->is_object()) {
    auto ok = value->find("ok");
    if (ok != value->end() && ok->is_boolean() && ok->get<bool>()) {
      auto data = value->find("data");
      // Without a "data" member the whole object is the result, "ok" included; a null "data" is
      // returned as null.
      return data != value->end() ? *data : *value;
    }
  }
  return std::unexpected(status + ":" + string_member_or(*value, "code", "error") + ":" +
                         string_member_or(*value, "error", "Request failed"));
}

Answer api_fetch(const shell::Payload& payload) {
  return api_fetch(payload, http::Settings{});
}

Answer api_fetch(const shell::Payload& payload, const http::Settings& settings) {
  auto args = decode_api_fetch_args(payload);
  if (!args) return std::unexpected(args.error());
  const std::string method = upper_case(args->method.value_or("GET"));
  http::Request request;
  request.method = method;
  request.url = join_api_address(args->api_url, args->path);
  // The token goes with the request: it must not reach any address but the API's own.
  if (!plain_path(args->path) || !below_base(args->api_url, request.url))
    return std::unexpected("path is not under the desktop API: " + args->path);
  if (std::ranges::find(kMethods, method) == kMethods.end())
    return std::unexpected("unsupported method: " + method);
  request.headers.push_back({"Accept", "application/json"});
  // An empty token counts as none, so no bare "Bearer " header is sent.
  if (args->token && !args->token->empty())
    request.headers.push_back({"Authorization", "Bearer " + *args->token});
  if (args->body) {
    request.headers.push_back({"Content-Type", "application/json"});
    request.body = request_body_text(*args->body);
  }
  auto response = http::send(request, settings);
  // A failed send has no status, so its text is passed on without the "status:code:" prefix.
  if (!response) return std::unexpected(response.error());
  return read_api_answer(*response);
}

}  // namespace quorvel
