// Built and run when a tree is configured, against the libcurl and OpenSSL the build found:
// the check the service client makes before its first use of libcurl. Prints the TLS library
// libcurl uses, or why it cannot serve, and answers 0 or 1.
#include <curl/curl.h>

#include <cstdio>

#include "service/tls_library.hpp"

int main() {
  const auto& ready = quorvel::http::curl_ready();
  if (!ready) {
    std::fputs(ready.error().c_str(), stdout);
    return 1;
  }
  std::fputs(curl_version_info(CURLVERSION_NOW)->ssl_version, stdout);
  return 0;
}
