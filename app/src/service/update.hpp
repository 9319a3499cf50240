#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "service/http_client.hpp"
#include "shell/json.hpp"

namespace quorvel {

// "{base}/app/update?platform={}&current={}" with the base's trailing "/"s removed and
// both values percent-encoded.
std::string update_address(std::string_view api_url, std::string_view platform,
                           std::string_view current);

// Asks the service whether a newer build exists; resolves with the answer's `data` member
// when it has one, else with the whole answer.
std::expected<shell::Json, std::string> check_update(std::string_view api_url,
                                                     std::string_view platform,
                                                     std::string_view current);
std::expected<shell::Json, std::string> check_update(std::string_view api_url,
                                                     std::string_view platform,
                                                     std::string_view current,
                                                     const http::Settings& settings);

}  // namespace quorvel
