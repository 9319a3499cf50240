// Build tool: compresses every file of the page's build output with Brotli and writes a C++
// source holding the table of packaged resources, so the program serves its page from memory.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "content_type.hpp"

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string key;
  std::string content_type;
  std::size_t size = 0;
  std::vector<std::uint8_t> compressed;
};

std::vector<std::uint8_t> compress(const std::string& data) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 64);
  std::size_t out_size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             data.size(), reinterpret_cast<const std::uint8_t*>(data.data()),
                             &out_size, out.data())) {
    std::fprintf(stderr, "embed-page: brotli failed\n");
    std::exit(1);
  }
  out.resize(out_size);
  return out;
}

std::vector<Entry> read_entries(const fs::path& root) {
  std::vector<Entry> entries;
  for (const auto& file : fs::recursive_directory_iterator(root)) {
    if (!file.is_regular_file()) continue;
    std::ifstream in(file.path(), std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), {});
    Entry entry;
    entry.key = "/" + fs::relative(file.path(), root).generic_string();
    entry.content_type = std::string(quorvel::resources::content_type_for(entry.key));
    entry.size = data.size();
    entry.compressed = compress(data);
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.key < b.key; });
  return entries;
}

void write_source(const std::vector<Entry>& entries, std::FILE* out) {
  std::fprintf(out, "// Generated from the page's build output; do not edit.\n");
  std::fprintf(out, "#include \"packaged_table.hpp\"\n\nnamespace quorvel::resources {\n\n");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::fprintf(out, "static const std::uint8_t kData%zu[] = {", i);
    for (std::size_t b = 0; b < entries[i].compressed.size(); ++b) {
      std::fprintf(out, "%s%s%u", b > 0 ? "," : "", b % 24 == 0 ? "\n" : "",
                   entries[i].compressed[b]);
    }
    std::fprintf(out, "};\n");
  }
  std::fprintf(out, "\nstatic const PackagedEntry kEntries[] = {\n");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    std::fprintf(out, "  {\"%s\", \"%s\", %zu, {kData%zu, %zu}},\n", e.key.c_str(),
                 e.content_type.c_str(), e.size, i, e.compressed.size());
  }
  std::fprintf(out, "};\n\nconst std::span<const PackagedEntry> kPackagedEntries(kEntries);\n");
  std::fprintf(out, "\n}  // namespace quorvel::resources\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: embed-page <page build dir> <output.cpp>\n");
    return 2;
  }
  const fs::path root = argv[1];
  if (!fs::is_regular_file(root / "index.html")) {
    std::fprintf(stderr, "embed-page: %s has no index.html; build the page first\n", argv[1]);
    return 1;
  }
  auto entries = read_entries(root);
  std::FILE* out = std::fopen(argv[2], "w");
  if (out == nullptr) return 1;
  write_source(entries, out);
  std::size_t stored = 0, original = 0;
  for (const auto& e : entries) {
    stored += e.compressed.size();
    original += e.size;
  }
  std::printf("embed-page: %zu files, %zu bytes, %zu stored\n", entries.size(), original, stored);
  return std::fclose(out) == 0 ? 0 : 1;
}
