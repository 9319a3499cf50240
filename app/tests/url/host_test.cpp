// Hosts of special URLs: IPv4 number forms, IPv6 compression and domain names.
#include <gtest/gtest.h>
#include <url/url.hpp>

#include <string>

namespace {

// Both texts are bare hosts: the scheme in front and the "/x" behind are added by
// expect_hostnames.
struct HostCase {
  const char* host_input;
  const char* hostname;
};

// Takes a half-open range and checks each host twice, through hostname() and inside the whole
// href(), so a host that is stored correctly but written wrongly still fails.
void expect_hostnames(const HostCase* first, const HostCase* last) {
  for (const HostCase* c = first; c != last; ++c) {
    SCOPED_TRACE(c->host_input);
    const auto parsed = url::parse(std::string("https://") + c->host_input + "/x");
    // A failed parse leaves this function at once, so parsed is not dereferenced below without a
    // value; the cases after it are then not run.
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->hostname(), c->hostname);
    EXPECT_EQ(parsed->href(), std::string("https://") + c->hostname + "/x");
  }
}

// A part's prefix picks its radix, and the last part fills the bytes left over. In "0300.0250.1.1"
// octal 0300 is 3 * 64 = 192 and 0250 is 2 * 64 + 5 * 8 = 168; in "1.16777215" the last part is
// 2^24 - 1, three bytes of 255.
TEST(Hosts, Ipv4NumberForms) {
  const HostCase cases[] = {
      {"127.0.0.1", "127.0.0.1"},
      {"0x7f.1", "127.0.0.1"},
      {"127.1", "127.0.0.1"},
      {"0300.0250.1.1", "192.168.1.1"},
      {"2130706433", "127.0.0.1"},
      {"0x7F000001", "127.0.0.1"},
      {"017700000001", "127.0.0.1"},
      {"127.0.0.1.", "127.0.0.1"},
      {"0x", "0.0.0.0"},
      {"00", "0.0.0.0"},
      {"1.16777215", "1.255.255.255"},
      {"4294967295", "255.255.255.255"},
      {"0xffffffff", "255.255.255.255"},
      {"192.0x00A80001", "192.168.0.1"},
  };
  expect_hostnames(std::begin(cases), std::end(cases));
}

// Only the last label decides: "4x" and "example" are not numbers, so the names stay domains
// although the labels before them are numeric.
TEST(Hosts, NamesThatOnlyLookNumeric) {
  const HostCase cases[] = {
      {"1.2.3.4x", "1.2.3.4x"},
      {"0x7f.1.example", "0x7f.1.example"},
      {"1.2.3.4.example", "1.2.3.4.example"},
  };
  expect_hostnames(std::begin(cases), std::end(cases));
}

// A name whose last label is a number must be a whole IPv4 address.
TEST(Hosts, Ipv4Failures) {
  // Some limits are probed from just above: 16777216 is 2^24, 65536 is 2^16 and 0x100000000 is
  // 2^32, each one more than the last part can hold there.
  for (const char* input : {"https://example.0x/", "https://example.42/", "https://1..2/",
                            "https://256.0.0.1/", "https://1.16777216/", "https://1.2.65536/",
                            "https://0x100000000/", "https://999999999999999999999/"}) {
    SCOPED_TRACE(input);
    const auto parsed = url::parse(input);
    ASSERT_FALSE(parsed) << parsed->href();
    EXPECT_EQ(parsed.error(), "invalid IPv4 address");
  }
}

TEST(Hosts, Ipv6Serialisation) {
  const HostCase cases[] = {
      {"[0:0:0:0:0:0:0:1]", "[::1]"},
      {"[::]", "[::]"},
      {"[1:0:0:2:0:0:0:3]", "[1:0:0:2::3]"},       // the longest run of zeros
      {"[1:0:0:2:0:0:3:4]", "[1::2:0:0:3:4]"},     // the first of equal runs
      {"[1:0:2:3:4:5:6:7]", "[1:0:2:3:4:5:6:7]"},  // one zero piece stays
      {"[ABCD:EF01::]", "[abcd:ef01::]"},
      {"[::ffff:192.168.0.1]", "[::ffff:c0a8:1]"},
      {"[::127.0.0.1]", "[::7f00:1]"},
      {"[0001:02:003::]", "[1:2:3::]"},
  };
  expect_hostnames(std::begin(cases), std::end(cases));
}

TEST(Hosts, DomainNames) {
  const HostCase cases[] = {
      {"QUORVEL.App", "quorvel.app"},
      {"quorvel.app.", "quorvel.app."},
      {"b\xC3\xBC\x63her.de", "xn--bcher-kva.de"},
      {"fa\xC3\x9F.de", "xn--fa-hia.de"},          // non-transitional: "ß" stays
      {"\xEF\xBC\xA1\xEF\xBC\xA2.com", "ab.com"},  // full-width letters map to ASCII
      {"quorvel%2Eapp", "quorvel.app"},
      {"xn--a.quorvel.app", "xn--a.quorvel.app"},  // ASCII names are only lower-cased
      {"ab--c.example", "ab--c.example"},          // hyphen rules are not enforced
      {"-leading.example", "-leading.example"},
  };
  expect_hostnames(std::begin(cases), std::end(cases));
}

TEST(Hosts, FileUrlsDropLocalhost) {
  const auto parsed = url::parse("file://LOCALHOST/etc/hosts");
  ASSERT_TRUE(parsed) << parsed.error();
  // An empty host differs from no host: the text is empty, yet has_host() must hold.
  EXPECT_EQ(parsed->host(), "");
  EXPECT_TRUE(parsed->has_host());
  EXPECT_EQ(parsed->href(), "file:///etc/hosts");
}

}  // namespace
