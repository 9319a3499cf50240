// The forms in which quorvel deep links arrive, read the way the deep-link resolver
// reads them: the host is the place, the path follows it.
#include <gtest/gtest.h>
#include <url/url.hpp>

#include <string>

namespace {

struct DeepLinkCase {
  const char* input;
  const char* href;
  const char* host;  // as the getter gives it; "" also for a URL without a host
  bool has_host;
  bool opaque_path;
  const char* pathname;
  const char* search;
  const char* hash;
};

// The scheme is not special, so hosts stay opaque: "Team" keeps its capital, "127.1" is not
// expanded to four numbers, and é becomes %C3%A9 instead of Punycode. Only the scheme is
// lowercased. Dot segments are resolved even when written as %2e%2E. A space becomes %20 in a
// normal path but stays a space in an opaque one, where é and € are still encoded.
const DeepLinkCase kDeepLinks[] = {
    {"quorvel://open/sprints/42?tab=board#top", "quorvel://open/sprints/42?tab=board#top", "open",
     true, false, "/sprints/42", "?tab=board", "#top"},
    {"quorvel://Team/x", "quorvel://Team/x", "Team", true, false, "/x", "", ""},
    {"quorvel:sprints/7", "quorvel:sprints/7", "", false, true, "sprints/7", "", ""},
    {"quorvel://open", "quorvel://open", "open", true, false, "", "", ""},
    {"QUORVEL://open/", "quorvel://open/", "open", true, false, "/", "", ""},
    {"quorvel:///sprints/7", "quorvel:///sprints/7", "", true, false, "/sprints/7", "", ""},
    {"quorvel://open/my sprint/\xC3\xA9t\xC3\xA9", "quorvel://open/my%20sprint/%C3%A9t%C3%A9",
     "open", true, false, "/my%20sprint/%C3%A9t%C3%A9", "", ""},
    {"quorvel:my sprint/\xE2\x82\xAC", "quorvel:my sprint/%E2%82%AC", "", false, true,
     "my sprint/%E2%82%AC", "", ""},
    {"quorvel://open/a/../b/./c", "quorvel://open/b/c", "open", true, false, "/b/c", "", ""},
    {"quorvel://open/%2e%2E/x", "quorvel://open/x", "open", true, false, "/x", "", ""},
    {"  quorvel://home/anything\n", "quorvel://home/anything", "home", true, false, "/anything", "",
     ""},
    {"quorvel://t\xC3\xA9\x61m/x", "quorvel://t%C3%A9am/x", "t%C3%A9am", true, false, "/x", "", ""},
    {"quorvel://127.1/x", "quorvel://127.1/x", "127.1", true, false, "/x", "", ""},
    {"quorvel://open:8080/x", "quorvel://open:8080/x", "open:8080", true, false, "/x", "", ""},
    {"quorvel://open/x?a b#c d", "quorvel://open/x?a%20b#c%20d", "open", true, false, "/x",
     "?a%20b", "#c%20d"},
};

TEST(DeepLinkForms, ComponentsOfEachForm) {
  for (const DeepLinkCase& c : kDeepLinks) {
    SCOPED_TRACE(c.input);
    const auto parsed = url::parse(c.input);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->scheme(), "quorvel");
    EXPECT_EQ(parsed->protocol(), "quorvel:");
    EXPECT_EQ(parsed->href(), c.href);
    EXPECT_EQ(parsed->host(), c.host);
    EXPECT_EQ(parsed->has_host(), c.has_host);
    EXPECT_EQ(parsed->has_opaque_path(), c.opaque_path);
    EXPECT_EQ(parsed->pathname(), c.pathname);
    EXPECT_EQ(parsed->search(), c.search);
    EXPECT_EQ(parsed->hash(), c.hash);
    EXPECT_FALSE(parsed->is_special());
    // Links of our own scheme have no web origin.
    EXPECT_EQ(parsed->origin(), "null");
  }
}

// Guards against encoding twice: the first pass turns "my sprint" into "my%20sprint", and the
// second must leave that %20 alone instead of writing %2520. Equality is checked on the parsed
// URLs, not just on their text.
TEST(DeepLinkForms, SerialisedLinkParsesBackToTheSameUrl) {
  for (const DeepLinkCase& c : kDeepLinks) {
    SCOPED_TRACE(c.input);
    const auto first = url::parse(c.input);
    ASSERT_TRUE(first) << first.error();
    const auto second = url::parse(first->href());
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*first, *second);
  }
}

TEST(DeepLinkForms, QueryAndFragmentAreKeptApartFromThePath) {
  const auto parsed = url::parse("quorvel:sprints/7?tab=board#top");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->pathname(), "sprints/7");
  // query() and fragment() leave out the leading "?" and "#" that search() and hash() include.
  EXPECT_EQ(parsed->query(), "tab=board");
  EXPECT_EQ(parsed->fragment(), "top");

  const auto bare = url::parse("quorvel://open/x");
  ASSERT_TRUE(bare) << bare.error();
  // A missing query or fragment is an empty optional here, whereas search() and hash() give "" for
  // the same link.
  EXPECT_FALSE(bare->query().has_value());
  EXPECT_FALSE(bare->fragment().has_value());
}

}  // namespace
