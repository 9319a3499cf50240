// Requests of the packaged scheme with any address the web view may ask for: every one is
// answered from the table (the file, one of its fallbacks, or the document), whole.
#include "fuzz_check.hpp"
#include "page/packaged.hpp"
#include "text/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view request = fuzz::text_of(data, size);
  using namespace quorvel::resources;
  const std::string path = requested_path("quorvel-page://localhost", request);
  fuzz::check(quorvel::is_valid_utf8(path), "a requested path is UTF-8", path);
  const PackagedEntry* entry = find_entry(kPackagedEntries, path);
  fuzz::check(entry != nullptr, "every path has an answer", path);
  auto answer = serve_packaged(request);
  fuzz::check(answer.body.size() == entry->size, "the answer is the whole entry", entry->key);
  fuzz::check(answer.content_type == entry->content_type, "the answer has the entry's type",
              entry->key);
  return 0;
}
