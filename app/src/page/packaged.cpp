/*
 * Answers page requests from a table of Brotli-compressed entries held in the program. A request
 * URL is reduced to a path, the path is matched against a few candidate keys, and the entry found
 * is decompressed for that answer. The failure pages take the same decompression step, then have
 * the reason written into their markup.
 */
#include "page/packaged.hpp"

#include <brotli/decode.h>

#include <algorithm>

#include "app_config.hpp"
#include "text/text.hpp"
#include "url/url.hpp"

namespace quorvel::resources {

namespace {

// Binary search: the table must be sorted by key in ascending byte order, or existing entries are
// missed.
const PackagedEntry* lookup(std::span<const PackagedEntry> table, std::string_view key) {
  auto it = std::lower_bound(table.begin(), table.end(), key,
                             [](const PackagedEntry& e, std::string_view k) { return e.key < k; });
  if (it == table.end() || it->key != key) return nullptr;
  return &*it;
}

// `entry.size` has to be at least the decompressed length, since the decoder fails when the buffer
// is too small. A failure gives an empty string, which serve passes on as an empty body.
std::string decompress(const PackagedEntry& entry) {
  std::string out(entry.size, '\0');
  std::size_t size = out.size();
  auto result = BrotliDecoderDecompress(entry.brotli.size(), entry.brotli.data(), &size,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return {};
  out.resize(size);
  return out;
}

}  // namespace

std::string requested_path(std::string_view origin, std::string_view request_url) {
  std::string_view rest = request_url.substr(0, request_url.find_first_of("?#"));
  if (rest.starts_with(origin)) rest.remove_prefix(origin.size());
  if (rest.ends_with('/')) rest.remove_suffix(1);
  // Decoding comes after the cuts, so an encoded "?" or "#" stays part of the path.
  std::string path = utf8_lossy(url::percent_decode(rest));
  if (path.starts_with('/')) path.erase(0, 1);
  return path.empty() ? "index.html" : path;
}

const PackagedEntry* find_entry(std::span<const PackagedEntry> table, std::string_view path) {
  // Built by appending: GCC 12 warns falsely (-Wrestrict) about `"/" + std::string` once
  // inlined in an optimised build.
  std::string base = "/";
  base += path;
  // Order decides: "docs" tries "/docs", "/docs.html", then "/docs/index.html".
  for (const std::string& key : {base, base + ".html", base + "/index.html"}) {
    if (const auto* entry = lookup(table, key)) return entry;
  }
  // An unknown path gets the main document, so the result is null only when the table lacks that
  // too.
  return lookup(table, "/index.html");
}

shell::PackagedResponse serve(std::span<const PackagedEntry> table, std::string_view origin,
                              std::string_view request_url) {
  const auto* entry = find_entry(table, requested_path(origin, request_url));
  if (entry == nullptr) return {"", "text/plain"};
  return {decompress(*entry), std::string(entry->content_type)};
}

shell::PackagedResponse serve_packaged(std::string_view request_url) {
  // Built on the first request and kept for later ones.
  static const std::string origin =
      std::string(config::kPackagedScheme) + "://" + std::string(config::kPackagedHost);
  return serve(kPackagedEntries, origin, request_url);
}

std::string_view reason_name(shell::LoadFailure reason) {
  switch (reason) {
    case shell::LoadFailure::offline:
      return "offline";
    case shell::LoadFailure::unresolved:
      return "unresolved";
    case shell::LoadFailure::refused:
      return "refused";
    case shell::LoadFailure::reset:
      return "reset";
    case shell::LoadFailure::timed_out:
      return "timeout";
    case shell::LoadFailure::certificate:
      return "certificate";
    case shell::LoadFailure::network:
      // Leaves the switch for the final return, which also covers a value outside the enumeration.
      break;
  }
  return "network";
}

namespace {

// Replaces the first marker only, and `name` goes in unescaped, so it must be plain attribute
// text. Without the marker, as after a failed decompression, the text is returned as it is.
std::string document_naming(const PackagedEntry& page, std::string_view name) {
  static constexpr std::string_view kMarker = "data-reason=\"network\"";
  std::string document = decompress(page);
  auto at = document.find(kMarker);
  if (at == std::string::npos) return document;
  return document.replace(at, kMarker.size(), "data-reason=\"" + std::string(name) + "\"");
}

}  // namespace

std::string unreachable_document(const PackagedEntry& page, shell::LoadFailure reason) {
  return document_naming(page, reason_name(reason));
}

std::string stopped_document(const PackagedEntry& page) {
  return document_naming(page, "stopped");
}

std::string unreachable_page(shell::LoadFailure reason) {
  return unreachable_document(kUnreachablePage, reason);
}

std::string stopped_page() {
  return stopped_document(kUnreachablePage);
}

}  // namespace quorvel::resources
