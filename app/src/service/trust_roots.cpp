#include "service/trust_roots.hpp"

#include <brotli/decode.h>

#include <string>

#include "service/trust_roots_data.hpp"

namespace quorvel::http {

namespace {

// Empty when the data does not expand to its recorded size: the client then trusts no
// built-in root and says so on every call, rather than trusting part of a bundle.
std::string expand(const CompressedTrustRoots& compressed) {
  std::string text(compressed.size, '\0');
  std::size_t size = text.size();
  const bool expanded =
      BrotliDecoderDecompress(compressed.data.size(), compressed.data.data(), &size,
                              reinterpret_cast<std::uint8_t*>(text.data())) ==
          BROTLI_DECODER_RESULT_SUCCESS &&
      size == compressed.size;
  if (!expanded) text.clear();
  return text;
}

}  // namespace

// Expanded once, by the first client that asks; the text then lives as long as the program.
std::string_view builtin_trust_roots() {
  static const std::string text = expand(kCompressedTrustRoots);
  return text;
}

}  // namespace quorvel::http
