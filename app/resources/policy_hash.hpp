#pragma once

#include <openssl/evp.h>

#include <string>
#include <string_view>

namespace quorvel::resources {

// A file's SHA-256 digest in a content-security policy's source form: a single quote,
// "sha256-", the digest in standard base64, a single quote.
inline std::string policy_hash(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
  unsigned char text[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  const int length = EVP_EncodeBlock(text, digest, static_cast<int>(size));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(text), length) + "'";
}

}  // namespace quorvel::resources
