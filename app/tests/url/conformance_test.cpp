// Runs the Web Platform Tests URL data through the parser: every case of
// urltestdata.json, and the host cases of toascii.json and IdnaTestV2.json.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unicode/uversion.h>
#include <url/url.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace {

using nlohmann::json;

std::optional<unsigned> escaped_code_unit(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned value = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const char c = text[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return value;
}

// Some inputs hold lone surrogates ("\ud900"). A browser turns them into U+FFFD when
// the text reaches its URL parser, so the test does the same before reading the JSON.
std::string replace_lone_surrogate_escapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != 'u') {
      out.append(text.substr(i, 2));  // another escape, such as "\\"
      i += 2;
      continue;
    }
    const auto unit = escaped_code_unit(text, i);
    if (!unit) {
      out.push_back(text[i++]);
      continue;
    }
    const bool high = *unit >= 0xD800 && *unit <= 0xDBFF;
    const bool low = *unit >= 0xDC00 && *unit <= 0xDFFF;
    const auto next = escaped_code_unit(text, i + 6);
    if (high && next && *next >= 0xDC00 && *next <= 0xDFFF) {
      out.append(text.substr(i, 12));  // a proper pair
      i += 12;
    } else {
      out.append(high || low ? "\\ufffd" : text.substr(i, 6));
      i += 6;
    }
  }
  return out;
}

std::optional<json> load_testdata(const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(QUORVEL_URL_TESTDATA_DIR) / name;
  std::ifstream in(path);
  if (!in) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return json::parse(replace_lone_surrogate_escapes(text));
}

#define LOAD_OR_SKIP(var, name)                                                            \
  const std::optional<json> var = load_testdata(name);                                     \
  if (!var)                                                                                \
    GTEST_SKIP() << "URL test data not found: " << QUORVEL_URL_TESTDATA_DIR << "/" << name \
                 << " (the shared test data folder is absent)";

std::string describe(const json& test) {
  std::string text = "input " + test["input"].dump();
  if (test.contains("base")) text += ", base " + test["base"].dump();
  return text;
}

struct Component {
  const char* name;
  std::string (url::Url::*get)() const;
};

constexpr Component kComponents[] = {
    {"href", &url::Url::href},         {"protocol", &url::Url::protocol},
    {"username", &url::Url::username}, {"password", &url::Url::password},
    {"host", &url::Url::host},         {"hostname", &url::Url::hostname},
    {"port", &url::Url::port},         {"pathname", &url::Url::pathname},
    {"search", &url::Url::search},     {"hash", &url::Url::hash},
    {"origin", &url::Url::origin},
};

void check_url_case(const json& test) {
  SCOPED_TRACE(describe(test));
  std::optional<url::Url> base;
  if (test.contains("base") && test["base"].is_string()) {
    auto parsed_base = url::parse(test["base"].get<std::string>());
    ASSERT_TRUE(parsed_base) << "base fails: " << parsed_base.error();
    base = std::move(*parsed_base);
  }
  const auto parsed = url::parse(test["input"].get<std::string>(), base ? &*base : nullptr);
  if (test.value("failure", false)) {
    EXPECT_FALSE(parsed) << "parsed as " << parsed->href();
    return;
  }
  ASSERT_TRUE(parsed) << "fails with \"" << parsed.error() << "\"";
  for (const Component& component : kComponents) {
    if (!test.contains(component.name)) continue;
    EXPECT_EQ(((*parsed).*component.get)(), test[component.name].get<std::string>())
        << component.name;
  }
}

TEST(UrlConformance, EveryCaseOfUrlTestData) {
  LOAD_OR_SKIP(data, "urltestdata.json");
  int cases = 0;
  for (const json& test : *data) {
    if (!test.is_object()) continue;  // comments
    check_url_case(test);
    ++cases;
  }
  EXPECT_GT(cases, 0) << "no cases in urltestdata.json";
}

// Host names are mapped with the system's ICU. ICU before 76 carries the UTS #46 data
// of Unicode 15.0, and the test data follows Unicode 16 and later, in which these code
// points changed: capital sharp s maps to "ß" (no longer "ss"); Georgian capitals,
// palochka, turned F and reversed C map to their small letters; Hangul and Khmer
// fillers, the Mongolian vowel separator, deprecated format controls and musical
// beam controls are ignored; five CJK compatibility ideographs map to their corrected
// targets; and newer code points are unassigned to the older ICU.
bool needs_newer_unicode_than_icu(std::string_view input) {
#if U_ICU_VERSION_MAJOR_NUM < 76
  struct Range {
    UChar32 first, last;
  };
  static constexpr Range kChanged[] = {
      {0x04C0, 0x04C0},   {0x10A0, 0x10C5},   {0x10C7, 0x10C7},   {0x10CD, 0x10CD},
      {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180E, 0x180E},   {0x1E9E, 0x1E9E},
      {0x206A, 0x206F},   {0x2132, 0x2132},   {0x2183, 0x2183},   {0x3164, 0x3164},
      {0xFFA0, 0xFFA0},   {0x1D173, 0x1D17A}, {0x2F868, 0x2F868}, {0x2F874, 0x2F874},
      {0x2F91F, 0x2F91F}, {0x2F95F, 0x2F95F}, {0x2F9BF, 0x2F9BF},
  };
  const auto length = static_cast<std::int32_t>(input.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 cp = 0;
    U8_NEXT(input.data(), i, length, cp);
    if (cp < 0x80) continue;
    if (cp > 0 && u_charType(cp) == U_UNASSIGNED) return true;
    for (const Range& range : kChanged) {
      if (cp >= range.first && cp <= range.last) return true;
    }
  }
#else
  (void)input;
#endif
  return false;
}

// A host case: "https://" + input + "/x" parses with that host, or fails when the
// expected output is null.
// Returns false when the case was left out because the system's ICU is too old for it:
// a name that newer data accepts. Names that must fail are checked all the same.
bool check_host_case(const json& test) {
  const std::string input = test["input"].get<std::string>();
  if (!test["output"].is_null() && needs_newer_unicode_than_icu(input)) return false;
  SCOPED_TRACE("host input " + test["input"].dump());
  const auto parsed = url::parse("https://" + input + "/x");
  if (test["output"].is_null()) {
    EXPECT_FALSE(parsed) << "parsed with host " << parsed->host();
    return true;
  }
  EXPECT_TRUE(parsed) << "fails with \"" << parsed.error() << "\"";
  if (parsed) {
    EXPECT_EQ(parsed->host(), test["output"].get<std::string>());
    EXPECT_EQ(parsed->hostname(), test["output"].get<std::string>());
    EXPECT_EQ(parsed->pathname(), "/x");
  }
  return true;
}

// Runs every host case of a data file and reports how many the system's ICU could
// not take part in.
void check_host_cases(const json& data) {
  int checked = 0;
  int left_out = 0;
  for (const json& test : data) {
    // Comments, and the empty input, which cannot be written as the host of a URL.
    if (!test.is_object() || test["input"].get<std::string>().empty()) continue;
    (check_host_case(test) ? checked : left_out) += 1;
  }
  EXPECT_GT(checked, 0) << "no host cases in the data";
  if (left_out > 0) {
    std::cout << "[   NOTE   ] " << left_out << " cases need the IDNA data of a newer Unicode "
              << "than ICU " << U_ICU_VERSION << " has; not checked\n";
  }
}

TEST(UrlConformance, EveryHostCaseOfToAscii) {
  LOAD_OR_SKIP(data, "toascii.json");
  check_host_cases(*data);
}

TEST(UrlConformance, EveryCaseOfIdnaTestV2) {
  LOAD_OR_SKIP(data, "IdnaTestV2.json");
  check_host_cases(*data);
}

}  // namespace
