#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/json.hpp"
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

// A call that the packaged page makes at the start of every load, always with the same
// arguments. The bridge makes it for the page as soon as the page's document begins, and the
// page's first call of that command with those arguments gets that call's answer, so the
// page does not wait for a round trip while it loads and draws. A call of one of
// `dropped_by` before it (one that changes what the call reads) drops the early answer, and
// the page's call then asks afresh.
struct EarlyPageCall {
  std::string command;
  Json args = Json::object();
  std::vector<std::string> dropped_by;
};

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
  // The origin of the web app the window shows besides its own pages (scheme://host[:port]);
  // page content may take the window there, and nowhere else but the packaged page.
  std::string web_app_origin;
  // Only for working on the page: the origin of a local development server whose page the
  // main window shows instead of the packaged one, and which may use the bridge too. Empty
  // in every build not configured for development.
  std::string dev_page_origin;
  // Made for the packaged page as each of its loads begins (not for any other page).
  std::vector<EarlyPageCall> early_page_calls;
  // An origin the packaged page is expected to leave for at once (empty: none): the engine
  // opens a connection to it as each load of that page begins, so the next page's request
  // does not wait for a handshake. Nothing is requested.
  std::string preconnect_origin;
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
