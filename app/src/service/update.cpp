/*
 * Asks the service for update information in one GET and turns the answer into JSON or an error
 * text. The address is built first, then the request is sent, the status checked and the body
 * decoded; a failure at one step ends the check with its text.
 */
#include "service/update.hpp"

#include "text/json_reader.hpp"
#include "text/text.hpp"
#include "url/url.hpp"

namespace quorvel {

namespace {

std::string status_text(int status) {
  std::string_view phrase = http::reason_phrase(status);
  return std::to_string(status) + " " +
         (phrase.empty() ? std::string("<unknown status code>") : std::string(phrase));
}

// Invalid UTF-8 and invalid JSON give the same error text, so callers cannot tell them apart.
std::expected<shell::Json, std::string> decode_update_answer(const std::string& body) {
  if (!is_valid_utf8(body)) return std::unexpected(std::string(http::kDecodeError));
  auto value = read_one_json_value(body);
  if (!value) return std::unexpected(std::string(http::kDecodeError));
  if (value->is_object()) {
    auto data = value->find("data");
    // Presence decides, not content: {"data":null} yields null, while {"a":1} or an array comes
    // back whole.
    if (data != value->end()) return *data;
  }
  return std::move(*value);
}

}  // namespace

std::string update_address(std::string_view api_url, std::string_view platform,
                           std::string_view current) {
  // A base ending in "/api//" becomes "/api", so the path reads "/api/app/update" without doubled
  // slashes.
  api_url = trim_trailing_slashes(api_url);
  return std::string(api_url) + "/app/update?platform=" + url::encode_query_value(platform) +
         "&current=" + url::encode_query_value(current);
}

std::expected<shell::Json, std::string> check_update(std::string_view api_url,
                                                     std::string_view platform,
                                                     std::string_view current) {
  return check_update(api_url, platform, current, http::Settings{});
}

std::expected<shell::Json, std::string> check_update(std::string_view api_url,
                                                     std::string_view platform,
                                                     std::string_view current,
                                                     const http::Settings& settings) {
  // No headers of its own: the check must not depend on being signed in.
  http::Request request;
  request.url = update_address(api_url, platform, current);
  // The status alone makes the error text below, so the body of a failed answer is not needed.
  request.read_error_bodies = false;
  auto response = http::send(request, settings);
  if (!response) return std::unexpected(response.error());
  // A 404 gives "update check failed (404 Not Found)"; a code without a phrase shows "<unknown
  // status code>" after its number.
  if (response->status < 200 || response->status > 299)
    return std::unexpected("update check failed (" + status_text(response->status) + ")");
  return decode_update_answer(response->body);
}

}  // namespace quorvel
