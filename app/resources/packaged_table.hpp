#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quorvel::resources {

// One file of the page, stored as one complete Brotli stream.
struct PackagedEntry {
  std::string_view key;  // path from the page root with a leading "/"
  std::string_view content_type;
  std::size_t size;  // decompressed
  std::span<const std::uint8_t> brotli;
};

// Generated at build time from the page's build output, sorted by key.
extern const std::span<const PackagedEntry> kPackagedEntries;

// For a content-security policy, should one ever be configured (none is): the hash of each
// script file in the table, in key order, in the policy's source form. The document has no
// inline script or style, so it needs no hashes of its own.
extern const std::span<const std::string_view> kScriptHashes;

// The page shown in place of the web app when it cannot be reached; kept out of the table,
// so the packaged scheme never serves it under its own origin.
extern const PackagedEntry kUnreachablePage;

}  // namespace quorvel::resources
