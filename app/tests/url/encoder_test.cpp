// The percent-encoder for query values of service requests.
#include <gtest/gtest.h>
#include <url/url.hpp>

#include <string>

namespace {

struct EncodeCase {
  // A std::string, since one case holds a NUL byte in the middle that a plain C string would cut
  // short. The encoded form is pure ASCII without NUL, so a pointer is enough there.
  std::string value;
  const char* encoded;
};

TEST(EncodeQueryValue, KeepsUnreservedAndEncodesEveryOtherByte) {
  const EncodeCase cases[] = {
      {"a b+/", "a%20b%2B%2F"},
      {"darwin-aarch64", "darwin-aarch64"},
      {"0.1.0", "0.1.0"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"", ""},
      {"%", "%25"},
      {"a&b=c?d#e", "a%26b%3Dc%3Fd%23e"},
      {"*'()!", "%2A%27%28%29%21"},
      {"\xC3\xA9", "%C3%A9"},
      {"\xE2\x82\xAC", "%E2%82%AC"},
      {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},
      {std::string("a\0b", 3), "a%00b"},
      {"\xFF", "%FF"},  // bytes are encoded as they are, valid UTF-8 or not
      {"\x7F\n", "%7F%0A"},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(c.encoded);
    EXPECT_EQ(url::encode_query_value(c.value), c.encoded);
  }
}

// The parser must neither decode nor re-encode the value: %2B stays as it is, not "+" or "%252B",
// and the encoded "&" cannot be taken for the start of another parameter.
TEST(EncodeQueryValue, EncodedValueSurvivesTheUrlParser) {
  const std::string value = "1.0 beta+\xC3\xA9/x&y";
  const auto parsed =
      url::parse("https://quorvel.app/app/update?current=" + url::encode_query_value(value));
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->search(), "?current=1.0%20beta%2B%C3%A9%2Fx%26y");
}

}  // namespace
