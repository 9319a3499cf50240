#pragma once

#include <curl/curl.h>

namespace quorvel::http {

// The libcurl entry points the client calls.
struct CurlLibrary {
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
};

// libcurl, initialised once for the process on the first call from any thread; null when
// it cannot be had (a broken installation). On Linux it is loaded then rather than at
// launch: the library and what it brings (LDAP, SASL, SSH, a second TLS library) cost the
// dynamic loader more than the rest of the program's own libraries together, before main
// and so before the window, while the first service call is made on a worker.
const CurlLibrary* curl_library();

}  // namespace quorvel::http
