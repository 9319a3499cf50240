// Build tool: compresses every file of the page's build output with Brotli and writes a C++
// source holding the table of packaged resources, so the program serves its page from memory.
// The page shown when the web app cannot be reached is stored beside the table, not in it:
// the packaged scheme never serves it. Beside the table go the scripts' hashes, ready for a
// content-security policy.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compressed_source.hpp"
#include "content_type.hpp"
#include "policy_hash.hpp"

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string key;
  std::string content_type;
  std::size_t size = 0;
  std::vector<std::uint8_t> compressed;
  std::string script_hash;  // scripts only
};

Entry read_entry(const fs::path& file, std::string key) {
  std::ifstream in(file, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), {});
  Entry entry;
  entry.content_type = std::string(quorvel::resources::content_type_for(key));
  entry.key = std::move(key);
  entry.size = data.size();
  entry.compressed = quorvel::resources::compress(data, "embed-page");
  if (entry.content_type == "text/javascript")
    entry.script_hash = quorvel::resources::policy_hash(data);
  return entry;
}

std::vector<Entry> read_entries(const fs::path& root) {
  std::vector<Entry> entries;
  for (const auto& file : fs::recursive_directory_iterator(root)) {
    if (!file.is_regular_file()) continue;
    // Built by appending: GCC 12 warns falsely (-Wrestrict) about `"/" + std::string` once
    // inlined in a Release build.
    std::string key = "/";
    key += fs::relative(file.path(), root).generic_string();
    entries.push_back(read_entry(file.path(), key));
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.key < b.key; });
  return entries;
}

void write_entry(const Entry& e, const char* data, std::FILE* out) {
  std::fprintf(out, "{\"%s\", \"%s\", %zu, {%s, %zu}}", e.key.c_str(), e.content_type.c_str(),
               e.size, data, e.compressed.size());
}

void write_script_hashes(const std::vector<Entry>& entries, std::FILE* out) {
  std::vector<const Entry*> scripts;
  for (const auto& entry : entries) {
    if (!entry.script_hash.empty()) scripts.push_back(&entry);
  }
  if (scripts.empty()) {
    std::fprintf(out, "\nconst std::span<const std::string_view> kScriptHashes;\n");
    return;
  }
  std::fprintf(out, "\nstatic const std::string_view kHashes[] = {\n");
  for (const Entry* script : scripts) std::fprintf(out, "  \"%s\",\n", script->script_hash.c_str());
  std::fprintf(out, "};\n\nconst std::span<const std::string_view> kScriptHashes(kHashes);\n");
}

void write_source(const std::vector<Entry>& entries, const Entry& unreachable, std::FILE* out) {
  std::fprintf(out, "// Generated from the page's build output; do not edit.\n");
  std::fprintf(out, "#include \"packaged_table.hpp\"\n\nnamespace quorvel::resources {\n\n");
  for (std::size_t i = 0; i <= entries.size(); ++i) {
    const Entry& entry = i < entries.size() ? entries[i] : unreachable;
    quorvel::resources::write_bytes(("kData" + std::to_string(i)).c_str(), entry.compressed, out);
  }
  std::fprintf(out, "\nstatic const PackagedEntry kEntries[] = {\n");
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::fprintf(out, "  ");
    write_entry(entries[i], ("kData" + std::to_string(i)).c_str(), out);
    std::fprintf(out, ",\n");
  }
  std::fprintf(out, "};\n\nconst std::span<const PackagedEntry> kPackagedEntries(kEntries);\n");
  write_script_hashes(entries, out);
  std::fprintf(out, "\nconst PackagedEntry kUnreachablePage = ");
  write_entry(unreachable, ("kData" + std::to_string(entries.size())).c_str(), out);
  std::fprintf(out, ";\n");
  std::fprintf(out, "\n}  // namespace quorvel::resources\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: embed-page <page build dir> <unreachable page> <output.cpp>\n");
    return 2;
  }
  const fs::path root = argv[1];
  const fs::path unreachable_file = argv[2];
  if (!fs::is_regular_file(root / "index.html") || !fs::is_regular_file(unreachable_file)) {
    std::fprintf(stderr,
                 "embed-page: %s has no index.html or %s is missing; build the page first\n",
                 argv[1], argv[2]);
    return 1;
  }
  auto entries = read_entries(root);
  auto unreachable = read_entry(unreachable_file, "/" + unreachable_file.filename().string());
  std::FILE* out = std::fopen(argv[3], "w");
  if (out == nullptr) return 1;
  write_source(entries, unreachable, out);
  std::size_t stored = 0, original = 0;
  for (const auto& e : entries) {
    stored += e.compressed.size();
    original += e.size;
  }
  std::printf("embed-page: %zu files, %zu bytes, %zu stored\n", entries.size(), original, stored);
  return std::fclose(out) == 0 ? 0 : 1;
}
