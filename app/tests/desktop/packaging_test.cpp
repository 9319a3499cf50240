// The desktop entry, the AppStream metainfo and the macOS Info.plist are written by the build;
// they must name the program exactly as the compiled-in configuration does, or links would
// start nothing and software centres would show a program that is not the one installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "app_config.hpp"

namespace quorvel {
namespace {

std::string read_file(const char* path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The string value of a top-level or nested plist key (the first one found).
std::string plist_string(const std::string& plist, const std::string& key) {
  std::smatch match;
  std::regex pattern("<key>" + key + R"(</key>\s*<string>([^<]*)</string>)");
  return std::regex_search(plist, match, pattern) ? match[1].str() : "<absent>";
}

TEST(Packaging, DesktopEntryRegistersTheSchemeAndStartsTheProgramWithTheLink) {
  std::string entry = read_file(QUORVEL_DESKTOP_ENTRY);
  ASSERT_FALSE(entry.empty());
  const std::string scheme(config::kDeepLinkScheme);
  const std::string lines[] = {
      "Name=" + std::string(config::kProductName),
      "Comment=" + std::string(config::kDescription),
      "Exec=" + std::string(config::kExecutable) + " %u",
      "Icon=" + std::string(config::kIdentifier),
      "MimeType=x-scheme-handler/" + scheme + ";",
      "StartupWMClass=" + std::string(config::kIdentifier),
  };
  for (const auto& line : lines)
    EXPECT_NE(entry.find("\n" + line + "\n"), std::string::npos) << line;
}

// The text of the first element with this name (attributes allowed), or "<absent>".
std::string element_text(const std::string& xml, const std::string& name) {
  std::smatch match;
  std::regex pattern("<" + name + R"((\s[^>]*)?>([^<]*)</)" + name + ">");
  return std::regex_search(xml, match, pattern) ? match[2].str() : "<absent>";
}

TEST(Packaging, MetainfoDescribesTheProgramThatIsInstalled) {
  std::string metainfo = read_file(QUORVEL_METAINFO);
  ASSERT_FALSE(metainfo.empty());
  const std::string identifier(config::kIdentifier);
  struct Case {
    const char* element;
    std::string expected;
  };
  const Case cases[] = {
      {"id", identifier},
      {"name", std::string(config::kProductName)},
      {"summary", std::string(config::kDescription)},
      // The launchable names the desktop entry that is installed beside it.
      {"launchable", std::filesystem::path(QUORVEL_DESKTOP_ENTRY).filename().string()},
      {"binary", std::string(config::kExecutable)},
      {"mediatype", "x-scheme-handler/" + std::string(config::kDeepLinkScheme)},
  };
  for (const auto& c : cases) EXPECT_EQ(element_text(metainfo, c.element), c.expected) << c.element;
  EXPECT_NE(metainfo.find(R"(<component type="desktop-application">)"), std::string::npos);
  EXPECT_NE(metainfo.find(R"(<launchable type="desktop-id">)"), std::string::npos);
  std::smatch release;
  ASSERT_TRUE(std::regex_search(
      metainfo, release, std::regex(R"re(<release version="([^"]*)" date="\d{4}-\d\d-\d\d")re")));
  EXPECT_EQ(release[1].str(), config::kVersion);
}

TEST(Packaging, InfoPlistNamesTheBundleAsTheConfigurationDoes) {
  std::string plist = read_file(QUORVEL_INFO_PLIST);
  ASSERT_FALSE(plist.empty());
  EXPECT_EQ(plist_string(plist, "CFBundleIdentifier"), config::kIdentifier);
  EXPECT_EQ(plist_string(plist, "CFBundleName"), config::kProductName);
  EXPECT_EQ(plist_string(plist, "CFBundleExecutable"), config::kExecutable);
  EXPECT_EQ(plist_string(plist, "CFBundleShortVersionString"), config::kVersion);
  EXPECT_EQ(plist_string(plist, "CFBundleVersion"), config::kVersion);
  EXPECT_EQ(plist_string(plist, "LSMinimumSystemVersion"), "10.13");
  EXPECT_EQ(plist_string(plist, "CFBundleIconFile"), "icon.icns");
  std::regex schemes(
      R"(<key>CFBundleURLSchemes</key>\s*<array>\s*<string>([^<]*)</string>\s*</array>)");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(plist, match, schemes));
  EXPECT_EQ(match[1].str(), config::kDeepLinkScheme);
}

}  // namespace
}  // namespace quorvel
