#pragma once

// For the build tools that write compressed data into a C++ source the program is built with.

#include <brotli/encode.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace quorvel::resources {

// Brotli at its best quality: the tools run once per build, the program carries the result.
inline std::vector<std::uint8_t> compress(const std::string& data, const char* tool) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 64);
  std::size_t out_size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             data.size(), reinterpret_cast<const std::uint8_t*>(data.data()),
                             &out_size, out.data())) {
    std::fprintf(stderr, "%s: brotli failed\n", tool);
    std::exit(1);
  }
  out.resize(out_size);
  return out;
}

// `static const std::uint8_t <name>[] = {...};`, 24 bytes to a line.
inline void write_bytes(const char* name, const std::vector<std::uint8_t>& bytes, std::FILE* out) {
  std::fprintf(out, "static const std::uint8_t %s[] = {", name);
  for (std::size_t b = 0; b < bytes.size(); ++b)
    std::fprintf(out, "%s%s%u", b > 0 ? "," : "", b % 24 == 0 ? "\n" : "", bytes[b]);
  std::fprintf(out, "};\n");
}

}  // namespace quorvel::resources
