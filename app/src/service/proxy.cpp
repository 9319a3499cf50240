/*
 * Picks a request's proxy and its exclusion list from environment variables, through a lookup that
 * the caller can replace.
 */
#include "service/proxy.hpp"

#include <cstdlib>

namespace quorvel::http {

namespace {

std::string read_variable(std::string_view upper, std::string_view lower, const EnvLookup& env) {
  for (auto name : {upper, lower}) {
    const char* value = env(std::string(name).c_str());
    // An empty value falls through to the next name: with HTTPS_PROXY="" and https_proxy="p:1",
    // the result is "p:1".
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

}  // namespace

ProxyChoice proxy_for(std::string_view scheme, const EnvLookup& env) {
  ProxyChoice choice;
  // The comparison is exact, so every scheme other than lower-case "https" reads the HTTP pair.
  choice.proxy = scheme == "https" ? read_variable("HTTPS_PROXY", "https_proxy", env)
                                   : read_variable("HTTP_PROXY", "http_proxy", env);
  if (choice.proxy.empty()) choice.proxy = read_variable("ALL_PROXY", "all_proxy", env);
  choice.no_proxy = read_variable("NO_PROXY", "no_proxy", env);
  return choice;
}

ProxyChoice proxy_for(std::string_view scheme) {
  return proxy_for(scheme, [](const char* name) { return std::getenv(name); });
}

}  // namespace quorvel::http
