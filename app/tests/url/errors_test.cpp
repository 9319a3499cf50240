// The texts with which parsing fails: the page and callers show them as they are.
#include <gtest/gtest.h>
#include <url/url.hpp>

#include <optional>
#include <string>

namespace {

struct ErrorCase {
  const char* input;
  const char* base;  // nullptr: no base
  const char* error;
};

// Some rows sit on a limit: 65536 is one above the largest port, and 4294967296 is 2^32, one above
// the largest IPv4 address. A leading zero marks an octal part, so "09" is invalid, and a numeric
// last label makes even "quorvel.09" count as IPv4. Percent escapes in a web host are decoded
// before the character check, so "a%25b" fails on its "%".
const ErrorCase kErrors[] = {
    {"web/app", nullptr, "relative URL without a base"},
    {"", nullptr, "relative URL without a base"},
    {"   ", nullptr, "relative URL without a base"},
    {"/sprints/7", nullptr, "relative URL without a base"},
    {"http://", nullptr, "empty host"},
    {"https://user@/x", nullptr, "empty host"},
    {"https://:443/", nullptr, "empty host"},
    {"quorvel://:1/x", nullptr, "empty host"},
    {"https://quorvel.app:65536/", nullptr, "invalid port number"},
    {"https://quorvel.app:99999999999999999999/", nullptr, "invalid port number"},
    {"https://quorvel.app:8o/", nullptr, "invalid port number"},
    {"quorvel://open:65536/x", nullptr, "invalid port number"},
    {"http://1.2.3.256/", nullptr, "invalid IPv4 address"},
    {"http://1.2.3.4.5/", nullptr, "invalid IPv4 address"},
    {"http://4294967296/", nullptr, "invalid IPv4 address"},
    {"http://1.2.3.09/", nullptr, "invalid IPv4 address"},
    {"http://quorvel.09/", nullptr, "invalid IPv4 address"},
    {"http://[::1/", nullptr, "invalid IPv6 address"},
    {"http://[1:2:3:4:5:6:7:8:9]/", nullptr, "invalid IPv6 address"},
    {"http://[::1.2.3]/", nullptr, "invalid IPv6 address"},
    {"http://[1::2::3]/", nullptr, "invalid IPv6 address"},
    {"http://\xE2\x80\x8D.example/", nullptr, "invalid international domain name"},
    {"http://xn--te\xC5\xA1la/", nullptr, "invalid international domain name"},
    {"http://\xC2\xAD/", nullptr, "invalid international domain name"},
    {"http://exa mple.com/", nullptr, "invalid domain character"},
    {"http://a<b/", nullptr, "invalid domain character"},
    {"http://a%25b/", nullptr, "invalid domain character"},
    {"http://a%00b/", nullptr, "invalid domain character"},
    {"quorvel://a b/x", nullptr, "invalid domain character"},
    {"x", "mailto:team", "relative URL with a cannot-be-a-base base"},
    {"?q", "quorvel:sprints/7", "relative URL with a cannot-be-a-base base"},
};

TEST(ParseErrors, ExactTextForEachKindOfFailure) {
  for (const ErrorCase& c : kErrors) {
    // The quotes keep the empty and the blank input visible in a failure message.
    SCOPED_TRACE(std::string("input \"") + c.input + "\"" +
                 (c.base ? std::string(" base \"") + c.base + "\"" : ""));
    // Declared outside the if because the parse below takes a pointer to it; it stays empty when
    // the row has no base.
    std::optional<url::Url> base;
    if (c.base) {
      auto parsed_base = url::parse(c.base);
      ASSERT_TRUE(parsed_base) << parsed_base.error();
      base = *parsed_base;
    }
    const auto parsed = url::parse(c.input, base ? &*base : nullptr);
    ASSERT_FALSE(parsed) << "parsed as " << parsed->href();
    EXPECT_EQ(parsed.error(), c.error);
  }
}

// The exception to the opaque-base error in the table: a reference that is only a fragment keeps
// the base's path and query and adds its own "#top".
TEST(ParseErrors, FragmentOnlyReferenceWorksAgainstAnOpaqueBase) {
  const auto base = url::parse("quorvel:sprints/7?tab=board");
  ASSERT_TRUE(base) << base.error();
  const auto parsed = url::parse("#top", &*base);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->href(), "quorvel:sprints/7?tab=board#top");
}

struct PortCase {
  const char* input;
  const char* port;
  std::optional<std::uint16_t> number;
};

// A port equal to the scheme's default is dropped, so port() is "" and port_number() is empty. The
// comparison is by value, hence "0000443" counts as 443 for https. The same 443 is kept for http,
// and for quorvel, which has no default. Port 0 is a real port and must not be confused with an
// absent one.
TEST(Ports, RangeAndDefaults) {
  const PortCase cases[] = {
      {"https://quorvel.app:65535/", "65535", 65535},
      {"https://quorvel.app:0/", "0", 0},
      {"https://quorvel.app:443/", "", std::nullopt},
      {"https://quorvel.app:0000443/", "", std::nullopt},
      {"http://quorvel.app:443/", "443", 443},
      {"ws://quorvel.app:80/", "", std::nullopt},
      {"quorvel://open:443/", "443", 443},
      {"https://quorvel.app:/", "", std::nullopt},
  };
  for (const PortCase& c : cases) {
    SCOPED_TRACE(c.input);
    const auto parsed = url::parse(c.input);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->port(), c.port);
    EXPECT_EQ(parsed->port_number(), c.number);
  }
}

// Input that no caller should send still parses to something sound.
TEST(UnusualInput, IllFormedBytesAndControlsAreEncoded) {
  struct Case {
    std::string input;
    const char* href;
  };
  // Ill-formed UTF-8 becomes U+FFFD, written %EF%BF%BD: once for the cut-off sequence E2 82, but
  // three times for the encoded surrogate ED A0 80, whose bytes are each rejected. The explicit
  // length 23 (20 for the prefix, 3 for the rest) carries the NUL through. Tabs and line breaks
  // are removed, not encoded, and surplus ".." segments stop at the root.
  const Case cases[] = {
      {"https://quorvel.app/\xFF", "https://quorvel.app/%EF%BF%BD"},
      {"https://quorvel.app/\xE2\x82", "https://quorvel.app/%EF%BF%BD"},
      {"https://quorvel.app/\xED\xA0\x80", "https://quorvel.app/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {std::string("https://quorvel.app/a\0b", 23), "https://quorvel.app/a%00b"},
      {"https://quorvel.app/a\tb\r\nc", "https://quorvel.app/abc"},
      {"https://quorvel.app/../../../x", "https://quorvel.app/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.href);
    const auto parsed = url::parse(c.input);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->href(), c.href);
  }
}

TEST(UnusualInput, LongInputParses) {
  // Grows to 800,020 bytes in 100,000 segments. The text is already in normal form, so the
  // serialised URL must equal it exactly.
  std::string input = "https://quorvel.app/";
  for (int i = 0; i < 100000; ++i) input += "segment/";
  const auto parsed = url::parse(input);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->href(), input);
}

}  // namespace
