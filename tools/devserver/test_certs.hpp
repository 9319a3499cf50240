#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace devserver {

struct CertificateFiles {
  std::filesystem::path root;         // the test root authority, PEM
  std::filesystem::path certificate;  // the server's certificate for localhost and 127.0.0.1
  std::filesystem::path key;          // its private key
};

// Makes a fresh test root and a server certificate signed by it in `dir`, naming the hosts
// in `names` (subjectAltName form). The root is trusted by nothing on the machine; a client
// must be handed it to accept the server.
std::expected<CertificateFiles, std::string> write_test_certificates(
    const std::filesystem::path& dir, const std::string& names = "DNS:localhost,IP:127.0.0.1");

}  // namespace devserver
