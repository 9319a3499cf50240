#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvel::http {

// The trust roots' PEM text as the build compressed it (Brotli), and its size before.
struct CompressedTrustRoots {
  std::span<const std::uint8_t> data;
  std::size_t size;
};

extern const CompressedTrustRoots kCompressedTrustRoots;

}  // namespace quorvel::http
