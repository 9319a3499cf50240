#include "service/tls_library.hpp"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

#include "service/http_client.hpp"

namespace quorvel::http {
namespace {

struct TlsCase {
  const char* ssl_version;  // as curl_version_info reports it; null: no TLS
  unsigned openssl_major;   // of the OpenSSL the program runs with
  const char* refusal;      // part of the error; null: accepted
};

TEST(CurlTlsLibrary, AcceptsOnlyTheProgramsOwnOpenSsl) {
  const TlsCase cases[] = {
      {"OpenSSL/3.0.11", 3, nullptr},
      {"OpenSSL/3.4.0", 3, nullptr},
      {"OpenSSL/1.1.1w", 1, nullptr},
      // A build with several back ends: the one outside parentheses is in use.
      {"(SecureTransport) OpenSSL/3.3.1", 3, nullptr},
      {"OpenSSL/3.3.1 (SecureTransport)", 3, nullptr},
      {"(OpenSSL/3.3.1) SecureTransport", 3, "libcurl uses SecureTransport for TLS"},
      {"(OpenSSL/3.0.8) Schannel", 3, "libcurl uses Schannel for TLS"},
      // macOS's own libcurl.
      {"LibreSSL/3.3.6", 3, "libcurl uses LibreSSL/3.3.6 for TLS"},
      {"(SecureTransport) LibreSSL/3.3.6", 3, "libcurl uses LibreSSL/3.3.6 for TLS"},
      {"SecureTransport", 3, "libcurl uses SecureTransport for TLS"},
      // Debian's other flavour, and the forks whose structures differ from OpenSSL's.
      {"GnuTLS/3.7.9", 3, "libcurl uses GnuTLS/3.7.9 for TLS"},
      {"BoringSSL", 3, "libcurl uses BoringSSL for TLS"},
      {"AWS-LC/1.19.0", 3, "libcurl uses AWS-LC/1.19.0 for TLS"},
      {"openssl/3.0.11", 3, "libcurl uses openssl/3.0.11 for TLS"},
      {"OpenSSLx/3.0.11", 3, "libcurl uses OpenSSLx/3.0.11 for TLS"},
      // Another OpenSSL than the program's: its contexts are not the program's.
      {"OpenSSL/1.1.1w", 3, "libcurl uses OpenSSL/1.1.1w for TLS"},
      {"OpenSSL/3.0.11", 1, "libcurl uses OpenSSL/3.0.11 for TLS"},
      {"OpenSSL/", 3, "libcurl uses OpenSSL/ for TLS"},
      {"OpenSSL/x.1", 3, "libcurl uses OpenSSL/x.1 for TLS"},
      // No TLS at all, or only back ends not in use.
      {nullptr, 3, "libcurl was built without TLS"},
      {"", 3, "libcurl was built without TLS"},
      {"(OpenSSL/3.0.8)", 3, "libcurl was built without TLS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ssl_version ? c.ssl_version : "(null)");
    const auto verdict = check_curl_tls(c.ssl_version, c.openssl_major);
    if (!c.refusal) {
      EXPECT_TRUE(verdict.has_value()) << verdict.error();
      continue;
    }
    ASSERT_FALSE(verdict.has_value());
    EXPECT_TRUE(verdict.error().starts_with(c.refusal)) << verdict.error();
    const std::string remedy =
        "the service client needs a libcurl built on OpenSSL " + std::to_string(c.openssl_major);
    EXPECT_NE(verdict.error().find(remedy), std::string::npos) << verdict.error();
  }
}

// The libcurl and OpenSSL this program is linked with pass, once initialised as the client
// does, and a request then goes through to the network layer (a refused connection, not
// the TLS check's text).
TEST(CurlTlsLibrary, TheLinkedLibcurlIsReady) {
  const auto& ready = curl_ready();
  ASSERT_TRUE(ready.has_value()) << ready.error();
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  ASSERT_NE(info->ssl_version, nullptr);
  EXPECT_TRUE(active_tls_library(info->ssl_version).starts_with("OpenSSL/")) << info->ssl_version;
  Settings settings;
  settings.connect_timeout = std::chrono::milliseconds(2000);
  Request request;
  request.url = "https://127.0.0.1:1/";
  const auto answer = send(request, settings);
  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(), "error sending request for url (https://127.0.0.1:1/)");
}

}  // namespace
}  // namespace quorvel::http
