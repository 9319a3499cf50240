// Which navigation a download's address came from, as a backend that is told only the address
// finds out whether the user's gesture led to it.
#include "shell/navigation_gestures.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace shell {
namespace {

struct GestureCase {
  const char* name;
  std::vector<std::pair<std::string, bool>> seen;  // navigations, in order
  std::string asked;
  bool by_user;
};

const std::string kFile = "https://files.example/report.pdf";
const std::string kOther = "https://files.example/other.pdf";

TEST(NavigationGestures, TheLatestNavigationToTheAddressDecides) {
  const std::vector<GestureCase> cases = {
      {"an address no navigation went to is the page's own", {}, kFile, false},
      {"the user's click on the link", {{kFile, true}}, kFile, true},
      {"a script's navigation", {{kFile, false}}, kFile, false},
      {"another address the user clicked lends nothing", {{kOther, true}}, kFile, false},
      {"a script repeating the user's earlier link is the page's",
       {{kFile, true}, {kFile, false}},
       kFile,
       false},
      {"the user's click after the page's own is the user's",
       {{kFile, false}, {kFile, true}},
       kFile,
       true},
      {"another address in between leaves the address's own",
       {{kFile, true}, {kOther, false}},
       kFile,
       true},
  };
  for (const auto& c : cases) {
    NavigationGestures gestures;
    for (const auto& [url, gesture] : c.seen) gestures.seen(url, gesture);
    EXPECT_EQ(gestures.by_user(c.asked), c.by_user) << c.name;
  }
}

// Only the last few are kept: an old click is forgotten once as many others have come since,
// and then counts as the page's, which is the side that asks.
TEST(NavigationGestures, AnOldClickIsForgottenAfterTheKeptNumber) {
  NavigationGestures gestures;
  gestures.seen(kFile, true);
  for (std::size_t i = 0; i + 1 < NavigationGestures::kKept; ++i)
    gestures.seen("https://page.example/" + std::to_string(i), false);
  EXPECT_TRUE(gestures.by_user(kFile));
  gestures.seen("https://page.example/last", false);
  EXPECT_FALSE(gestures.by_user(kFile));
}

}  // namespace
}  // namespace shell
