// The desktop entry, the AppStream metainfo, the macOS Info.plist and the manual page are
// written by the build; they must name the program exactly as the compiled-in configuration
// does, or links would start nothing and software centres would show a program that is not
// the one installed.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app_config.hpp"
#include "service/proxy.hpp"
#include "session/session.hpp"
#include "shell/paths.hpp"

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
      // Desktops that list which programs notify (GNOME's, elementary's) read this.
      "X-GNOME-UsesNotifications=true",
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
  EXPECT_EQ(plist_string(plist, "LSMinimumSystemVersion"), "11.3");  // WKDownload
  EXPECT_EQ(plist_string(plist, "CFBundleIconFile"), "icon.icns");
  std::regex schemes(
      R"(<key>CFBundleURLSchemes</key>\s*<array>\s*<string>([^<]*)</string>\s*</array>)");
  std::smatch match;
  ASSERT_TRUE(std::regex_search(plist, match, schemes));
  EXPECT_EQ(match[1].str(), config::kDeepLinkScheme);
}

std::string upper_case(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The page names the files where the program keeps them: the places come from the code that
// picks them, so moving a file without telling the manual fails here.
TEST(Packaging, ManualPageNamesThePlacesAndVariablesTheProgramUses) {
  std::string page = read_file(QUORVEL_MANUAL_PAGE);
  ASSERT_FALSE(page.empty());
  const std::string identifier(config::kIdentifier);
  const std::string executable(config::kExecutable);
  const std::string scheme(config::kDeepLinkScheme);

  std::string home_data;
  std::string session_file;
  {
    ScopedEnv home("HOME", "/home/reader");
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    auto folder = shell::app_data_dir(identifier);
    ASSERT_TRUE(folder.has_value()) << folder.error();
    home_data = "~/" + folder->lexically_relative("/home/reader").string() + "/";
  }
  {
    ScopedEnv data("XDG_DATA_HOME", "/xdg-data");
    auto folder = shell::app_data_dir(identifier);
    ASSERT_TRUE(folder.has_value()) << folder.error();
    session_file =
        "$XDG_DATA_HOME/" + SessionStore(*folder).file().lexically_relative("/xdg-data").string();
  }
  // Every proxy variable the service client reads, in the upper-case form the page lists.
  std::set<std::string> proxy_names;
  for (const char* scheme_of_address : {"http", "https"}) {
    http::proxy_for(scheme_of_address, [&](const char* name) -> const char* {
      proxy_names.insert(upper_case(name));
      return nullptr;
    });
  }
  ASSERT_FALSE(proxy_names.empty());

  // roff writes a hyphen that is no place to break a line as "\-".
  std::string title = std::regex_replace(upper_case(executable), std::regex("-"), "\\-");

  std::vector<std::string> expected = {
      ".TH " + title + " 1 ",
      executable + " \\- ",
      scheme + "://open/",
      "\\-\\-automation",
      home_data,
      session_file,
  };
  for (const auto& name : proxy_names) expected.push_back(name);
  for (const auto& text : expected) EXPECT_NE(page.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace quorvel
