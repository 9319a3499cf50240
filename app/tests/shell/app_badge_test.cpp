// What the badge's relayed texts ask for; the page side is shown end to end.
#include "shell/app_badge.hpp"

#include <gtest/gtest.h>

namespace shell {
namespace {

TEST(AppBadge, RelayedTextsAreReadStrictly) {
  const struct {
    const char* text;
    std::optional<BadgeChange> expected;
  } kCases[] = {
      {"3", BadgeChange{3}},
      {"120", BadgeChange{120}},
      {"9007199254740991", BadgeChange{9007199254740991}},
      {"0", BadgeChange{}},
      {"flag", BadgeChange{}},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+3", std::nullopt},
      {"03", std::nullopt},
      {"3.5", std::nullopt},
      {"3 ", std::nullopt},
      {"1e3", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"Flag", std::nullopt},
      {"{\"cmd\":\"save_session\"}", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_badge_message(c.text), c.expected);
  }
}

TEST(AppBadge, ThePageScriptNamesTheWebAppsOriginAsAString) {
  const auto scripts = badge_scripts("https://app.quorvel.test");
  EXPECT_NE(scripts.page.find(R"(location.origin !== "https://app.quorvel.test")"),
            std::string::npos);
  EXPECT_EQ(scripts.page.find("ORIGIN"), std::string::npos);
  // An origin cannot end the string it is put in.
  const auto odd = badge_scripts(R"(https://a.test"; alert(1); ")");
  EXPECT_NE(odd.page.find(R"("https://a.test\"; alert(1); \"")"), std::string::npos);
}

}  // namespace
}  // namespace shell
