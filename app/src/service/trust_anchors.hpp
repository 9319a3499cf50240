#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace quorvel::http {

// The roots a server's chain must end in, parsed once into the TLS library's certificate
// store and from then on only read. Every exchange still gets a fresh handle, TLS context
// and connection; they are handed this same store, which holds trust anchors and nothing
// else, so nothing of one exchange reaches another and no call pays for parsing the list.
class TrustAnchors {
 public:
  // The built-in list, parsed when the first TLS connection needs it (a plain HTTP exchange
  // never does) and kept for the life of the process.
  static std::shared_ptr<const TrustAnchors> builtin();
  // The built-in list and the roots in `pem`; fails when `pem` holds no certificate.
  static std::expected<std::shared_ptr<const TrustAnchors>, std::string> builtin_and(
      std::string_view pem);

  ~TrustAnchors();
  TrustAnchors(const TrustAnchors&) = delete;
  TrustAnchors& operator=(const TrustAnchors&) = delete;

  // Gives an OpenSSL SSL_CTX its own reference to the store, as the store it verifies
  // peers against (the context frees it). The context's own store stays its own.
  void install(void* ssl_context) const;
  // The same anchors as PEM text, for the paths that only take text (an HTTPS proxy).
  std::string_view pem() const { return pem_; }

 private:
  struct Store;
  TrustAnchors(std::unique_ptr<Store> store, std::string owned_pem, std::string_view pem);
  static std::expected<std::shared_ptr<const TrustAnchors>, std::string> parse(
      std::string_view builtin, std::string_view extra);

  const Store& store() const;

  // Null until the first TLS context asks for it, for the built-in list alone.
  mutable std::unique_ptr<Store> store_;
  mutable std::once_flag store_once_;
  std::string owned_pem_;
  std::string_view pem_;
};

}  // namespace quorvel::http
