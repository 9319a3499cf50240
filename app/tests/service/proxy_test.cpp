/*
 * Runs a table of made-up environments through http::proxy_for and compares the proxy and the
 * no-proxy list chosen for a scheme. The variables come through a lookup function, so no case has
 * to change the process's own environment.
 */
#include <gtest/gtest.h>

#include <map>

#include "service/proxy.hpp"

namespace quorvel {
namespace {

TEST(ProxyChoice, PrecedenceAmongTheVariables) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string scheme;
    std::string proxy;
    std::string no_proxy;
  };
  // Upper case wins over lower case, the scheme's own variable wins over ALL_PROXY, and an empty
  // value counts as unset: an empty HTTPS_PROXY falls through to https_proxy. HTTP_PROXY alone
  // gives an https request no proxy.
  const Case cases[] = {
      {{}, "https", "", ""},
      {{{"HTTPS_PROXY", "http://s"}, {"HTTP_PROXY", "http://p"}}, "https", "http://s", ""},
      {{{"HTTPS_PROXY", "http://s"}, {"HTTP_PROXY", "http://p"}}, "http", "http://p", ""},
      {{{"HTTPS_PROXY", "http://S"}, {"https_proxy", "http://s"}}, "https", "http://S", ""},
      {{{"https_proxy", "http://s"}}, "https", "http://s", ""},
      {{{"HTTPS_PROXY", ""}, {"https_proxy", "http://s"}}, "https", "http://s", ""},
      {{{"ALL_PROXY", "http://a"}}, "http", "http://a", ""},
      {{{"ALL_PROXY", "http://a"}}, "https", "http://a", ""},
      {{{"all_proxy", "http://a"}, {"HTTPS_PROXY", "http://s"}}, "https", "http://s", ""},
      {{{"ALL_PROXY", "http://A"}, {"all_proxy", "http://a"}}, "http", "http://A", ""},
      {{{"HTTP_PROXY", "http://p"}}, "https", "", ""},
      {{{"NO_PROXY", "a.example"}, {"no_proxy", "b.example"}}, "http", "", "a.example"},
      {{{"no_proxy", "b.example,.c.example"}}, "https", "", "b.example,.c.example"},
  };
  for (const auto& c : cases) {
    // Null means unset, as with getenv; the returned pointer stays valid because the case outlives
    // the call.
    auto lookup = [&c](const char* name) -> const char* {
      auto found = c.env.find(name);
      return found == c.env.end() ? nullptr : found->second.c_str();
    };
    auto choice = http::proxy_for(c.scheme, lookup);
    EXPECT_EQ(choice.proxy, c.proxy) << c.scheme;
    EXPECT_EQ(choice.no_proxy, c.no_proxy) << c.scheme;
  }
}

}  // namespace
}  // namespace quorvel
