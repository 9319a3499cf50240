/*
 * Checks how a page URL is turned into one entry of a table of Brotli-compressed files, and which
 * bodies, types and script hashes the built page must have. The lookup tests hand a small
 * TestTable and an explicit origin to serve(), while the page tests call serve_packaged() and walk
 * kPackagedEntries, so they follow whatever the build holds. The last tests take the unreachable
 * page, which has its own entry outside that table, and check the reason written on its body tag.
 */
#include <brotli/encode.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "page/packaged.hpp"
#include "policy_hash.hpp"

namespace quorvel::resources {
namespace {

constexpr std::string_view kOrigin = "quorvel-page://localhost";

// A small table with the page's shape, so lookups are checked against known bytes.
class TestTable {
 public:
  // Sorts first, so keys_, types_, storage_ and entries_ all run in ascending key order and share
  // one index. The entries are built in a second pass from the stored copies, with the plain
  // body's length beside the compressed bytes.
  explicit TestTable(std::vector<std::pair<std::string, std::string>> files) {
    std::sort(files.begin(), files.end());
    for (auto& [key, body] : files) {
      auto& stored = storage_.emplace_back(BrotliEncoderMaxCompressedSize(body.size()) + 16);
      // Goes in as the buffer's capacity and comes out as the number of bytes written. The resize
      // below cuts the buffer to it, so no padding follows the compressed stream.
      std::size_t size = stored.size();
      BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, body.size(),
                            reinterpret_cast<const std::uint8_t*>(body.data()), &size,
                            stored.data());
      stored.resize(size);
      keys_.push_back(key);
      // Derived from the key, so a content type also tells which entry answered: "/favicon.svg"
      // gives "type/favicon.svg".
      types_.push_back("type" + key);
    }
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      entries_.push_back(PackagedEntry{keys_[i], types_[i], files[i].second.size(), storage_[i]});
    }
  }
  // The span points into entries_, so the TestTable must outlive it.
  std::span<const PackagedEntry> table() const { return entries_; }

 private:
  // A deque leaves its elements in place when it grows at the end, so references to earlier keys,
  // types and buffers stay valid.
  std::deque<std::string> keys_;
  std::deque<std::string> types_;
  std::deque<std::vector<std::uint8_t>> storage_;
  std::vector<PackagedEntry> entries_;
};

TEST(PackagedLookup, FollowsTheFallbackOrder) {
  TestTable files({{"/index.html", "DOC"},
                   {"/favicon.svg", "MARK"},
                   {"/about.html", "ABOUT"},
                   {"/docs/index.html", "DOCS"},
                   {"/assets/app.js", "JS"},
                   {"/caf\xC3\xA9.txt", "CAFE"}});
  // The bodies differ, so a body alone names the entry found. "/docs" is no key, nor is
  // "/docs.html", so "/docs/index.html" answers; "/no/such/image.png" matches nothing and gets
  // "/index.html". "%2e" finds the "." in the key because decoding comes before the lookup.
  struct Case {
    std::string url, body;
  } cases[] = {
      {"quorvel-page://localhost", "DOC"},
      {"quorvel-page://localhost/", "DOC"},
      {"quorvel-page://localhost/index", "DOC"},
      {"quorvel-page://localhost/index.html", "DOC"},
      {"quorvel-page://localhost/no/such/image.png", "DOC"},
      {"quorvel-page://localhost/favicon.svg?v=2#top", "MARK"},
      {"quorvel-page://localhost/favicon.svg#a?b", "MARK"},
      {"quorvel-page://localhost/favicon%2esvg", "MARK"},
      {"quorvel-page://localhost/assets/app.js/", "JS"},
      {"quorvel-page://localhost/assets/app.js//", "DOC"},  // only one trailing "/" goes
      {"quorvel-page://localhost/about", "ABOUT"},
      {"quorvel-page://localhost/docs", "DOCS"},
      {"quorvel-page://localhost/docs/", "DOCS"},
      {"quorvel-page://localhost/caf%C3%A9.txt", "CAFE"},
      {"quorvel-page://localhost/caf%E9.txt", "DOC"},  // not UTF-8: U+FFFD, so no entry
  };
  for (const auto& c : cases) {
    auto answer = serve(files.table(), kOrigin, c.url);
    EXPECT_EQ(answer.body, c.body) << c.url;
  }
  EXPECT_EQ(serve(files.table(), kOrigin, "quorvel-page://localhost/favicon.svg").content_type,
            "type/favicon.svg");
}

// "%25" becomes "%", and the "%2e" this forms is not decoded again. A lone byte FF is not UTF-8
// and turns into U+FFFD, the bytes EF BF BD. A "%" without two hex digits stays as written. The
// result carries no leading slash.
TEST(PackagedLookup, RequestedPathIsDecodedOnceAndLossily) {
  EXPECT_EQ(requested_path(kOrigin, "quorvel-page://localhost/a%252e"), "a%2e");
  EXPECT_EQ(requested_path(kOrigin, "quorvel-page://localhost/%FF"), "\xEF\xBF\xBD");
  EXPECT_EQ(requested_path(kOrigin, "quorvel-page://localhost/%zz"), "%zz");
  EXPECT_EQ(requested_path(kOrigin, "quorvel-page://localhost/%"), "%");
}

TEST(PackagedPage, ServesTheEmbeddedDocumentAndItsAssets) {
  auto document = serve_packaged("quorvel-page://localhost/");
  EXPECT_EQ(document.content_type, "text/html");
  EXPECT_NE(document.body.find("<title>Quorvel</title>"), std::string::npos);
  EXPECT_EQ(serve_packaged("quorvel-page://localhost/missing.png").body, document.body);
  auto mark = serve_packaged("quorvel-page://localhost/favicon.svg?x#y");
  EXPECT_EQ(mark.content_type, "image/svg+xml");
  EXPECT_TRUE(mark.body.starts_with("<svg")) << mark.body.substr(0, 40);
  // The type each kind of file in the page's build must be served with; a file of another
  // kind in the build fails here until it is given one.
  const std::map<std::string, std::string> expected_type = {
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
  };
  for (const auto& entry : kPackagedEntries) {
    const std::string key(entry.key);
    auto answer = serve_packaged("quorvel-page://localhost" + key);
    // The entry's size is the length before compression, so a body that was cut short or left
    // compressed fails here.
    EXPECT_EQ(answer.body.size(), entry.size) << key;
    const std::string extension = std::filesystem::path(key).extension().string();
    auto type = expected_type.find(extension);
    // An ASSERT, because the next line dereferences the iterator and must not be reached with
    // end().
    ASSERT_NE(type, expected_type.end()) << key;
    EXPECT_EQ(answer.content_type, type->second) << key;
  }
}

TEST(ScriptHashes, AreTheServedScriptsDigestsInThePolicysForm) {
  // SHA-256 of "abc" (FIPS 180-2), in standard base64: "+" and "/", with padding.
  EXPECT_EQ(policy_hash("abc"), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  // Filled in table order and compared as a whole vector, so kScriptHashes must list the scripts
  // in the order of kPackagedEntries, with none missing or extra.
  std::vector<std::string> served;
  for (const auto& entry : kPackagedEntries) {
    const std::string key(entry.key);
    if (key.ends_with(".js"))
      served.push_back(policy_hash(serve_packaged("quorvel-page://localhost" + key).body));
  }
  // Without this, a build with no script and an empty hash list would compare equal and pass.
  ASSERT_FALSE(served.empty()) << "the page's build has a script";
  EXPECT_EQ(std::vector<std::string>(kScriptHashes.begin(), kScriptHashes.end()), served);
}

// The unreachable page is shown under the web app's address, never under the packaged
// origin, where the bridge would answer it.
TEST(UnreachablePage, IsNotServedUnderThePackagedOrigin) {
  auto document = serve_packaged("quorvel-page://localhost/");
  for (const char* path :
       {"/unreachable.html", "/unreachable", "/dist-unreachable/unreachable.html"}) {
    EXPECT_EQ(serve_packaged("quorvel-page://localhost" + std::string(path)).body, document.body)
        << path;
  }
  for (const auto& entry : kPackagedEntries) EXPECT_NE(entry.key, kUnreachablePage.key);
}

TEST(UnreachablePage, NamesEachReasonOnTheBody) {
  using shell::LoadFailure;
  const std::pair<LoadFailure, std::string> cases[] = {
      {LoadFailure::offline, "offline"},   {LoadFailure::unresolved, "unresolved"},
      {LoadFailure::refused, "refused"},   {LoadFailure::reset, "reset"},
      {LoadFailure::timed_out, "timeout"}, {LoadFailure::certificate, "certificate"},
      {LoadFailure::network, "network"},
  };
  for (const auto& [reason, name] : cases) {
    std::string page = unreachable_page(reason);
    // The name takes the place of "network", 7 characters: "certificate" makes the page 4 bytes
    // longer, "reset" 2 bytes shorter. A change anywhere else that alters the length fails.
    EXPECT_EQ(page.size(), kUnreachablePage.size - std::string("network").size() + name.size());
    EXPECT_NE(page.find("<body data-reason=\"" + name + "\">"), std::string::npos) << name;
    EXPECT_NE(page.find("Couldn’t reach Quorvel"), std::string::npos);
    if (name != "network") {
      EXPECT_EQ(page.find("data-reason=\"network\""), std::string::npos);
    }
  }
}

TEST(UnreachablePage, ADocumentWithoutTheMarkerIsShownAsItIs) {
  TestTable files({{"/index.html", "DOC"}, {"/unreachable.html", "<body>no marker</body>"}});
  // back() is "/unreachable.html", as the table is sorted and that key comes after "/index.html".
  EXPECT_EQ(unreachable_document(files.table().back(), shell::LoadFailure::refused),
            "<body>no marker</body>");
  EXPECT_EQ(stopped_document(files.table().back()), "<body>no marker</body>");
}

// The page for a web process that ended twice is the same document; the name on its body
// makes its script say so.
TEST(UnreachablePage, TheStoppedPageIsTheSameDocumentNamedStopped) {
  std::string page = stopped_page();
  std::string general = unreachable_page(shell::LoadFailure::network);
  auto at = general.find("data-reason=\"network\"");
  // Stops here if the marker is gone, since replace() throws when given npos as its position.
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(page, general.replace(at, std::string("data-reason=\"network\"").size(),
                                  "data-reason=\"stopped\""));
}

}  // namespace
}  // namespace quorvel::resources
