#include "service/trust_anchors.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "service/trust_roots.hpp"

namespace quorvel::http {

namespace {

struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509Deleter {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct StoreDeleter {
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};

// Adds every certificate of the PEM text; returns how many were added.
int add_certificates(X509_STORE* store, std::string_view pem) {
  if (pem.size() > INT_MAX) return 0;
  std::unique_ptr<BIO, BioDeleter> input(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!input) return 0;
  int added = 0;
  while (std::unique_ptr<X509, X509Deleter> certificate{
      PEM_read_bio_X509(input.get(), nullptr, nullptr, nullptr)}) {
    if (X509_STORE_add_cert(store, certificate.get()) == 1) ++added;
  }
  ERR_clear_error();  // the end of the text reads as an error; it is none
  return added;
}

}  // namespace

struct TrustAnchors::Store {
  std::unique_ptr<X509_STORE, StoreDeleter> store{X509_STORE_new()};
};

TrustAnchors::TrustAnchors(std::unique_ptr<Store> store, std::string owned_pem,
                           std::string_view pem)
    : store_(std::move(store)), owned_pem_(std::move(owned_pem)), pem_(pem) {
  if (!owned_pem_.empty()) pem_ = owned_pem_;
}

TrustAnchors::~TrustAnchors() = default;

std::expected<std::shared_ptr<const TrustAnchors>, std::string> TrustAnchors::parse(
    std::string_view builtin, std::string_view extra) {
  auto store = std::make_unique<Store>();
  if (!store->store) return std::unexpected("cannot make a certificate store");
  if (add_certificates(store->store.get(), builtin) == 0)
    return std::unexpected("no certificate in the built-in trust roots");
  if (!extra.empty() && add_certificates(store->store.get(), extra) == 0)
    return std::unexpected("no certificate in the added roots");
  // As the HTTP library sets up its own stores: an intermediate in the list is an anchor
  // too, so a chain may end at any certificate the list holds.
  X509_STORE_set_flags(store->store.get(), X509_V_FLAG_PARTIAL_CHAIN);
  std::string owned =
      extra.empty() ? std::string() : std::string(builtin) + "\n" + std::string(extra);
  return std::shared_ptr<const TrustAnchors>(
      new TrustAnchors(std::move(store), std::move(owned), builtin));
}

std::shared_ptr<const TrustAnchors> TrustAnchors::builtin() {
  static const std::shared_ptr<const TrustAnchors> anchors(
      new TrustAnchors(nullptr, std::string(), builtin_trust_roots()));
  return anchors;
}

std::expected<std::shared_ptr<const TrustAnchors>, std::string> TrustAnchors::builtin_and(
    std::string_view pem) {
  if (pem.empty()) return std::unexpected("no certificate in the added roots");
  return parse(builtin_trust_roots(), pem);
}

const TrustAnchors::Store& TrustAnchors::store() const {
  std::call_once(store_once_, [this] {
    if (store_) return;
    auto parsed = parse(pem_, {});
    if (!parsed) {
      // Only the built-in list is parsed here; it is compiled in, and the build refuses a
      // bundle without certificates.
      std::fprintf(stderr, "quorvel-desktop: %s\n", parsed.error().c_str());
      std::abort();
    }
    store_ = std::move((*parsed)->store_);
  });
  return *store_;
}

// The store goes in as the one chains are verified against, not as the context's own
// store: the HTTP library sets its verification flags on the latter for every connection,
// from whichever thread runs the call, and so it writes only to a store of that context.
void TrustAnchors::install(void* ssl_context) const {
  SSL_CTX_set1_verify_cert_store(static_cast<SSL_CTX*>(ssl_context), store().store.get());
}

}  // namespace quorvel::http
