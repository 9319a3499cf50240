#include "service/libraries.hpp"

#include <optional>

#if !defined(__APPLE__)
#include <dlfcn.h>
#endif

namespace quorvel::http {

namespace {

struct Libraries {
  CurlLibrary curl;
  OpenSslLibrary ssl;
};

using GlobalInit = decltype(&::curl_global_init);

#if defined(__APPLE__)

// The application bundle carries the libraries the program links.
std::optional<Libraries> load(GlobalInit& init) {
  init = &::curl_global_init;
  return Libraries{
      {&::curl_easy_init, &::curl_easy_setopt, &::curl_easy_perform, &::curl_easy_getinfo,
       &::curl_easy_cleanup, &::curl_slist_append, &::curl_slist_free_all},
      {&::BIO_new_mem_buf, &::BIO_free, &::PEM_read_bio_X509, &::X509_free, &::X509_STORE_new,
       &::X509_STORE_free, &::X509_STORE_add_cert, &::X509_STORE_set_flags, &::ERR_clear_error,
       &::SSL_CTX_ctrl}};
}

#else

static_assert(OPENSSL_VERSION_MAJOR == 3, "the runtime name below is OpenSSL 3's");

// The entry points of libraries loaded by the runtime names the build linked against and the
// package depends on (OpenSSL's crypto library comes as a dependency of its TLS library, and
// dlsym searches it too). Never unloaded: a name lookup that an exchange stopped waiting for
// may still run on a thread of libcurl's when the process ends.
class Finder {
 public:
  template <typename Function>
  void operator()(const char* name, Function& into) {
    into = reinterpret_cast<Function>(library_ == nullptr ? nullptr : dlsym(library_, name));
    found_all_ = found_all_ && into != nullptr;
  }
  void from(const char* soname) { library_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL); }
  bool found_all() const { return found_all_; }

 private:
  void* library_ = nullptr;
  bool found_all_ = true;
};

std::optional<Libraries> load(GlobalInit& init) {
  Libraries loaded{};
  Finder find;
  find.from("libcurl.so.4");
  find("curl_global_init", init);
  find("curl_easy_init", loaded.curl.easy_init);
  find("curl_easy_setopt", loaded.curl.easy_setopt);
  find("curl_easy_perform", loaded.curl.easy_perform);
  find("curl_easy_getinfo", loaded.curl.easy_getinfo);
  find("curl_easy_cleanup", loaded.curl.easy_cleanup);
  find("curl_slist_append", loaded.curl.slist_append);
  find("curl_slist_free_all", loaded.curl.slist_free_all);
  find.from("libssl.so.3");
  find("BIO_new_mem_buf", loaded.ssl.bio_new_mem_buf);
  find("BIO_free", loaded.ssl.bio_free);
  find("PEM_read_bio_X509", loaded.ssl.pem_read_bio_x509);
  find("X509_free", loaded.ssl.x509_free);
  find("X509_STORE_new", loaded.ssl.store_new);
  find("X509_STORE_free", loaded.ssl.store_free);
  find("X509_STORE_add_cert", loaded.ssl.store_add_cert);
  find("X509_STORE_set_flags", loaded.ssl.store_set_flags);
  find("ERR_clear_error", loaded.ssl.clear_error);
  find("SSL_CTX_ctrl", loaded.ssl.ssl_ctx_ctrl);
  if (!find.found_all()) return std::nullopt;
  return loaded;
}

#endif

std::optional<Libraries> load_and_initialise() {
  GlobalInit init = nullptr;
  auto loaded = load(init);
  if (!loaded || init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return std::nullopt;
  return loaded;
}

const Libraries* libraries() {
  static const std::optional<Libraries> loaded = load_and_initialise();
  return loaded ? &*loaded : nullptr;
}

}  // namespace

const CurlLibrary* curl_library() {
  const Libraries* loaded = libraries();
  return loaded ? &loaded->curl : nullptr;
}

const OpenSslLibrary* openssl_library() {
  const Libraries* loaded = libraries();
  return loaded ? &loaded->ssl : nullptr;
}

}  // namespace quorvel::http
