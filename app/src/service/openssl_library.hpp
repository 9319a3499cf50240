#pragma once

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace quorvel::http {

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

// OpenSSL, the one libcurl uses, loaded once for the process on the first call from any
// thread; null when it cannot be had (a broken installation). On Linux it is loaded then
// rather than at launch, as libcurl is (curl_library.hpp): only the service client needs it.
const OpenSslLibrary* openssl_library();

}  // namespace quorvel::http
