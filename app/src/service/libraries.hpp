#pragma once

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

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

// The OpenSSL entry points the trust anchors call.
struct OpenSslLibrary {
  decltype(&::BIO_new_mem_buf) bio_new_mem_buf;
  decltype(&::BIO_free) bio_free;
  decltype(&::PEM_read_bio_X509) pem_read_bio_x509;
  decltype(&::X509_free) x509_free;
  decltype(&::X509_STORE_new) store_new;
  decltype(&::X509_STORE_free) store_free;
  decltype(&::X509_STORE_add_cert) store_add_cert;
  decltype(&::X509_STORE_set_flags) store_set_flags;
  decltype(&::ERR_clear_error) clear_error;
  decltype(&::SSL_CTX_ctrl) ssl_ctx_ctrl;  // behind SSL_CTX_set1_verify_cert_store
};

// libcurl (initialised) and the OpenSSL it uses, loaded once for the process on the first
// call of either from any thread; null when they cannot be had (a broken installation). On
// Linux they are loaded then rather than at launch: with what they bring (LDAP, SASL, SSH, a
// second TLS library) they cost the dynamic loader more than the rest of the program's own
// libraries together, before main and so before the window, while only the service client
// needs them and its first call is made on a worker.
const CurlLibrary* curl_library();
const OpenSslLibrary* openssl_library();

}  // namespace quorvel::http
