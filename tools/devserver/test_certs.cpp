/*
 * Builds a throwaway certificate chain with OpenSSL and writes it out as PEM files for the TLS
 * server to load. write_test_certificates makes two keys, then a root that signs itself, then a
 * server certificate signed with the root's key; the root must be finished first, because the
 * server certificate copies its name and key identifier. The root's private key is never written
 * and is freed on return, so nothing more can be signed under that root later.
 */
#include "test_certs.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace devserver {

namespace {

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct ExtensionDeleter {
  void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};
// unique_ptr does not call its deleter on null, so a failed fopen never reaches fclose.
struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

Key make_key() {
  return Key(EVP_EC_gen("P-256"));
}

bool add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // Values such as "hash" and "keyid:always" are worked out from these two certificates, so the
  // subject's public key must already be set.
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, ExtensionDeleter> extension(
      X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  // X509_add_ext stores a copy, so the extension made here is still ours to free; -1 appends it.
  return extension && X509_add_ext(cert, extension.get(), -1) == 1;
}

// A null issuer makes a root, and signer must then be the certificate's own key; otherwise signer
// is the issuer's key. `names` is used only for certificates that are not roots.
Cert make_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* signer,
                      long serial, const std::string& names = "") {
  Cert cert(X509_new());
  // The field counts from zero, so 2 means X.509 version 3, the one that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago, so a client whose clock runs a little behind still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509* parent = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(parent));
  bool root = issuer == nullptr;
  bool ok =
      add_extension(cert.get(), parent, NID_basic_constraints,
                    root ? "critical,CA:TRUE" : "critical,CA:FALSE") &&
      add_extension(cert.get(), parent, NID_key_usage,
                    root ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature") &&
      add_extension(cert.get(), parent, NID_subject_key_identifier, "hash") &&
      (root || (add_extension(cert.get(), parent, NID_authority_key_identifier, "keyid:always") &&
                add_extension(cert.get(), parent, NID_subject_alt_name, names.c_str()) &&
                add_extension(cert.get(), parent, NID_ext_key_usage, "serverAuth")));
  // Signing comes last because the signature covers all the fields and extensions set above.
  if (!ok || X509_sign(cert.get(), signer, EVP_sha256()) == 0) return nullptr;
  return cert;
}

// Writes the certificate when one is given, otherwise the key, without a passphrase.
bool write_pem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "w"));
  if (!file) return false;
  ::chmod(path.c_str(), 0600);
  if (cert != nullptr) return PEM_write_X509(file.get(), cert) == 1;
  return PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
}

}  // namespace

std::expected<CertificateFiles, std::string> write_test_certificates(
    const std::filesystem::path& dir, const std::string& names) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) return std::unexpected("cannot create " + dir.string() + ": " + error.message());
  Key root_key = make_key();
  Key server_key = make_key();
  if (!root_key || !server_key) return std::unexpected("cannot generate keys");
  // Serials differ per run so two test roots never look like the same authority.
  auto serial =
      static_cast<long>(std::chrono::steady_clock::now().time_since_epoch().count() & 0x7fffffff);
  Cert root = make_certificate(root_key.get(), "Quorvel Devserver Test Root", nullptr,
                               root_key.get(), serial);
  if (!root) return std::unexpected("cannot make the test root");
  // The root is its own issuer, so both certificates share an issuer and need different serials.
  Cert server = make_certificate(server_key.get(), "localhost", root.get(), root_key.get(),
                                 serial + 1, names);
  if (!server) return std::unexpected("cannot make the server certificate");
  CertificateFiles files{dir / "root.pem", dir / "server.pem", dir / "server.key"};
  if (!write_pem(files.root, root.get(), nullptr) ||
      !write_pem(files.certificate, server.get(), nullptr) ||
      !write_pem(files.key, nullptr, server_key.get()))
    return std::unexpected("cannot write certificates to " + dir.string());
  return files;
}

}  // namespace devserver
