#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/types.hpp"

namespace shell {

// Where the packaged page is served from, e.g. quorvel-page://localhost.
struct PackagedOrigin {
  std::string scheme;
  std::string host;
  std::string origin() const { return scheme + "://" + host; }
};

// Why a remote page could not be loaded into a window.
enum class LoadFailure { offline, unresolved, refused, reset, timed_out, certificate, network };

// What the shell is built from; the program compiles its values in.
struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowSpec> windows;
  std::optional<Icon> default_window_icon;
  std::vector<std::string> deep_link_schemes;
  // Addresses the packaged page may hand to the opener, as "scheme:*" patterns.
  std::vector<std::string> opener_patterns;
  PackagedOrigin packaged_origin;
  // Only for working on the page: the origin of a local development server whose page the
  // main window shows instead of the packaged one, and which may use the bridge too. Empty
  // in every build not configured for development.
  std::string dev_page_origin;
  // Answers a request of the packaged scheme (full request address).
  std::function<PackagedResponse(std::string_view request_url)> serve_packaged;
  // The document a window shows, under the failed address, when a web page (http or https)
  // cannot be loaded; the window then loads that address again by itself. Without it the
  // engine's own error text stays.
  std::function<std::string(LoadFailure)> unreachable_page;
  // The document a window shows, under its address, when its web process ended twice within
  // a minute; reloading it loads that address again.
  std::function<std::string()> stopped_page;
  // Lets a WebDriver session drive the web views; only builds made for tests accept it.
  bool automation = false;
};

}  // namespace shell
