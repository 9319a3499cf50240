#include "shell/early_calls.hpp"

#include <gtest/gtest.h>

namespace shell {
namespace {

Config packaged() {
  Config config;
  config.packaged_origin.scheme = "quorvel-page";
  config.packaged_origin.host = "localhost";
  return config;
}

TEST(EarlyCallsScript, NothingToDoMeansNoScript) {
  EXPECT_EQ(early_calls_script(packaged()), "");
}

// Every value goes into the script once, as JSON, whatever text it holds: a value that reads
// like one of the script's own names is not taken for it.
TEST(EarlyCallsScript, ValuesGoInAsTheyAreEvenWhenTheyReadLikeTheScriptsNames) {
  auto config = packaged();
  config.preconnect_origin = "https://CALLS.example";
  config.early_page_calls = {
      {"check_update", Json{{"apiUrl", "http://h/CALLS/PRECONNECT/HOST"}}, {}}};
  auto script = early_calls_script(config);
  EXPECT_NE(
      script.find(R"(location.protocol !== "quorvel-page:" || location.host !== "localhost")"),
      std::string::npos);
  EXPECT_NE(script.find(R"(const preconnect = "https://CALLS.example";)"), std::string::npos);
  EXPECT_NE(
      script.find(
          R"([{"command":"check_update","args":{"apiUrl":"http://h/CALLS/PRECONNECT/HOST"},"droppedBy":[]}].map()"),
      std::string::npos)
      << script;
  for (const char* name : {"PROTOCOL", "= PRECONNECT", " HOST)", "CALLS.map"})
    EXPECT_EQ(script.find(name), std::string::npos) << name;
}

TEST(EarlyCallsScript, AConnectionAheadAloneStillMakesTheScript) {
  auto config = packaged();
  config.preconnect_origin = "https://quorvel.app";
  auto script = early_calls_script(config);
  EXPECT_NE(script.find(R"(const preconnect = "https://quorvel.app";)"), std::string::npos);
  EXPECT_NE(script.find("[].map("), std::string::npos);
}

}  // namespace
}  // namespace shell
