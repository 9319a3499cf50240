/*
 * Picks a content type by comparing the end of a path with a short table; embed_page.cpp stores
 * the result and hashes just the files that come out as text/javascript.
 */
#pragma once

#include <string_view>

namespace quorvel::resources {

// The content type of a packaged file, chosen by its extension.
inline std::string_view content_type_for(std::string_view path) {
  struct Type {
    std::string_view extension, type;
  };
  static constexpr Type kTypes[] = {
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain"},
      {".webmanifest", "application/manifest+json"},
  };
  for (const auto& t : kTypes) {
    // The comparison is case-sensitive and includes the dot, so "a.mjs" doesn't match ".js".
    if (path.ends_with(t.extension)) return t.type;
  }
  return "application/octet-stream";
}

}  // namespace quorvel::resources
