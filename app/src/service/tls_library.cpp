/*
 * Decides once per process whether libcurl can work with the OpenSSL this program runs with.
 * curl_ready initialises libcurl, then passes its reported TLS string and the running OpenSSL's
 * major version to check_curl_tls, which picks out the active library and compares major versions.
 * The outcome, success or a message, stays in a function-local static that later callers share.
 */
#include "service/tls_library.hpp"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <charconv>
#include <optional>
#include <string>

namespace quorvel::http {

namespace {

constexpr std::string_view kOpenSsl = "OpenSSL/";

// "OpenSSL/3.0.11" → 3; nothing for another library or a version that does not start with a
// number.
std::optional<unsigned> openssl_major_of(std::string_view library) {
  if (!library.starts_with(kOpenSsl)) return std::nullopt;
  library.remove_prefix(kOpenSsl.size());
  unsigned major = 0;
  // Parsing stops at the first non-digit, so "3.0.11" gives 3 and the rest is ignored.
  auto [end, error] = std::from_chars(library.data(), library.data() + library.size(), major);
  if (error != std::errc{} || end == library.data()) return std::nullopt;
  return major;
}

std::string needed(unsigned openssl_major) {
  return "the service client needs a libcurl built on OpenSSL " + std::to_string(openssl_major) +
         ", the OpenSSL the program runs with";
}

}  // namespace

// The result is a view into the argument and lives no longer than that text.
std::string_view active_tls_library(std::string_view curl_ssl_version) {
  while (!curl_ssl_version.empty()) {
    const auto space = curl_ssl_version.find(' ');
    const std::string_view word = curl_ssl_version.substr(0, space);
    if (!word.empty() && !word.starts_with('(')) return word;
    // This was the last word: npos + 1 would wrap to 0, remove nothing and loop forever.
    if (space == std::string_view::npos) break;
    curl_ssl_version.remove_prefix(space + 1);
  }
  return {};
}

std::expected<void, std::string> check_curl_tls(const char* curl_ssl_version,
                                                unsigned openssl_major) {
  const std::string_view library = active_tls_library(curl_ssl_version ? curl_ssl_version : "");
  if (library.empty())
    return std::unexpected("libcurl was built without TLS; " + needed(openssl_major));
  const auto major = openssl_major_of(library);
  // An empty optional equals no number, so "LibreSSL/3.3.6" is refused although its version also
  // starts with 3.
  if (major == openssl_major) return {};
  return std::unexpected("libcurl uses " + std::string(library) + " for TLS; " +
                         needed(openssl_major));
}

const std::expected<void, std::string>& curl_ready() {
  // The back end must be chosen before curl_global_init, which fixes it.
  static const std::expected<void, std::string> ready = []() -> std::expected<void, std::string> {
    // Fails harmlessly when libcurl has one back end only; the check below then decides.
    curl_global_sslset(CURLSSLBACKEND_OPENSSL, nullptr, nullptr);
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      return std::unexpected(std::string("libcurl could not be initialised"));
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    // OpenSSL's version number keeps its major version in the top four bits (1.1 and 3 alike).
    const auto openssl_major = static_cast<unsigned>(OpenSSL_version_num() >> 28);
    return check_curl_tls(info ? info->ssl_version : nullptr, openssl_major);
  }();
  return ready;
}

}  // namespace quorvel::http
