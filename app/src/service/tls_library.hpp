#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace quorvel::http {

// The client hands libcurl's TLS contexts to OpenSSL's own calls (its trust store, its
// verification settings), so libcurl must do its TLS with the same OpenSSL the program runs
// with: a libcurl on LibreSSL (macOS's own), GnuTLS, SecureTransport or another OpenSSL
// would crash or fail every handshake at the first secure connection.

// The TLS library a libcurl uses, from curl_version_info's ssl_version: a build with several
// lists them all, the ones not in use in parentheses ("(SecureTransport) OpenSSL/3.3.1").
// Empty when none is in use.
std::string_view active_tls_library(std::string_view curl_ssl_version);

// Whether a libcurl reporting `curl_ssl_version` (null: built without TLS) can serve the
// client when the program runs with OpenSSL of major version `openssl_major`; the error names
// what it found.
std::expected<void, std::string> check_curl_tls(const char* curl_ssl_version,
                                                unsigned openssl_major);

// Once per process, before libcurl is first used: asks libcurl for its OpenSSL back end (so a
// libcurl built with several uses it whatever CURL_SSL_BACKEND says), initialises libcurl and
// checks the above against the OpenSSL this process runs with. Later calls get the first
// answer, and nothing calls into libcurl's TLS after a refusal.
const std::expected<void, std::string>& curl_ready();

}  // namespace quorvel::http
