/*
 * Keeps one table of OpenSSL function pointers for the process and hands out its address, or null
 * when the table could not be filled. On Apple platforms the linker supplies the addresses;
 * elsewhere the library is opened by its runtime name and each function is looked up by name.
 * Callers get a full table or none.
 */
#include "service/openssl_library.hpp"

#include <optional>

#include "service/runtime_library.hpp"

namespace quorvel::http {

namespace {

#if defined(__APPLE__)

std::optional<OpenSslLibrary> load() {
  return OpenSslLibrary{
      &::BIO_new_mem_buf, &::BIO_free,        &::PEM_read_bio_X509,   &::X509_free,
      &::X509_STORE_new,  &::X509_STORE_free, &::X509_STORE_add_cert, &::X509_STORE_set_flags,
      &::ERR_clear_error, &::SSL_CTX_ctrl};
}

#else

// The pointer types come from the headers the build used, so their major version has to match the
// library opened by name.
static_assert(OPENSSL_VERSION_MAJOR == 3, "the runtime name below is OpenSSL 3's");

std::optional<OpenSslLibrary> load() {
  // The TLS library, with its crypto library among its dependencies, which dlsym searches
  // too. Never unloaded: libcurl, which uses the same copy, is not either.
  void* library = dlopen("libssl.so.3", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  OpenSslLibrary ssl{};
  // The chain stops at the first name not found and leaves the later pointers null, so a partly
  // filled table must not be returned.
  bool found = find_entry(library, "BIO_new_mem_buf", ssl.bio_new_mem_buf) &&
               find_entry(library, "BIO_free", ssl.bio_free) &&
               find_entry(library, "PEM_read_bio_X509", ssl.pem_read_bio_x509) &&
               find_entry(library, "X509_free", ssl.x509_free) &&
               find_entry(library, "X509_STORE_new", ssl.store_new) &&
               find_entry(library, "X509_STORE_free", ssl.store_free) &&
               find_entry(library, "X509_STORE_add_cert", ssl.store_add_cert) &&
               find_entry(library, "X509_STORE_set_flags", ssl.store_set_flags) &&
               find_entry(library, "ERR_clear_error", ssl.clear_error) &&
               find_entry(library, "SSL_CTX_ctrl", ssl.ssl_ctx_ctrl);
  if (!found) return std::nullopt;
  return ssl;
}

#endif

}  // namespace

const OpenSslLibrary* openssl_library() {
  // Initialised once even when threads race here; a failed load is kept too, so later calls return
  // null without trying again.
  static const std::optional<OpenSslLibrary> loaded = load();
  return loaded ? &*loaded : nullptr;
}

}  // namespace quorvel::http
