#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quorvel::http {

// The proxy for one request, taken from the environment by our own code so that the HTTP
// library never looks there itself.
struct ProxyChoice {
  std::string proxy;     // empty: connect directly
  std::string no_proxy;  // hosts reached directly, in the usual comma-separated form
};

using EnvLookup = std::function<const char*(const char*)>;

// HTTPS_PROXY (https) or HTTP_PROXY (http), else ALL_PROXY; NO_PROXY for exclusions. Each
// name is read in upper case first and in lower case when the upper-case one is not set;
// an empty value counts as not set.
ProxyChoice proxy_for(std::string_view scheme, const EnvLookup& env);
ProxyChoice proxy_for(std::string_view scheme);

}  // namespace quorvel::http
