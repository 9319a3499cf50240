/*
 * Turns link text and start arguments into the address the main window should load, or into
 * nothing. The deep-link payload and the first start's arguments are reduced to a list of links
 * for first_link_target, while a later start tries its arguments one by one. Both routes end in
 * resolve_deep_link, and the two handlers pass its result to open_in_main_window.
 */
#include "desktop/deep_link.hpp"

#include "app_config.hpp"
#include "desktop/window.hpp"
#include "shell/json.hpp"
#include "text/text.hpp"
#include "url/url.hpp"

namespace quorvel {

namespace {

// The link's host arrives as `place` and acts as the first path segment: "docs" with path "a/b"
// gives origin + "/docs/a/b", while "open" adds only the path. The fixed places ignore the path,
// and "auth" and "login" yield nothing, so no navigation follows.
std::optional<std::string> resolve_place(std::string_view origin, const std::string& place,
                                         std::string_view path) {
  std::string base(origin);
  if (place.empty() || place == "open") return path.empty() ? base : base + "/" + std::string(path);
  if (place == "now" || place == "home") return base + "/";
  if (place == "download") return base + "/download/";
  if (place == "auth" || place == "login") return std::nullopt;
  std::string target = base + "/" + place;
  if (!path.empty()) target += "/" + std::string(path);
  return target;
}

}  // namespace

std::optional<std::string> resolve_deep_link(std::string_view text, std::string_view origin) {
  std::string_view trimmed = trim_unicode(text);
  if (trimmed.empty()) return std::nullopt;
  if (auto link = url::parse(trimmed)) {
    if (link->scheme() == "http" || link->scheme() == "https") return std::string(trimmed);
    if (link->scheme() == config::kDeepLinkScheme) {
      // `rest` is a view into `path`, so the string has to outlive the call. Leading slashes go
      // because resolve_place adds its own separator.
      std::string path = link->pathname();
      std::string_view rest(path);
      while (rest.starts_with('/')) rest.remove_prefix(1);
      return resolve_place(origin, link->hostname(), rest);
    }
  }
  // Text that parses under another scheme also ends up here and becomes a path below origin.
  if (trimmed.starts_with('/')) return std::string(origin) + std::string(trimmed);
  return std::string(origin) + "/" + std::string(trimmed);
}

namespace {

// The first of these links resolved, when every one of them is an absolute address.
std::optional<std::string> first_link_target(const std::vector<std::string>& links,
                                             std::string_view origin) {
  if (links.empty()) return std::nullopt;
  std::vector<url::Url> parsed;
  for (const auto& link : links) {
    auto address = url::parse(link);
    // One unparsable link discards the whole list, even when the first is good.
    if (!address) return std::nullopt;
    parsed.push_back(*address);
  }
  return resolve_deep_link(parsed.front().href(), origin);
}

}  // namespace

std::optional<std::string> deep_links_target(const std::string& payload, std::string_view origin) {
  // Exceptions are off, so malformed JSON comes back as a discarded value and leaves through the
  // array test.
  auto links = shell::Json::parse(payload, nullptr, false);
  if (!links.is_array()) return std::nullopt;
  std::vector<std::string> texts;
  for (const auto& link : links) {
    if (!link.is_string()) return std::nullopt;
    texts.push_back(link.get<std::string>());
  }
  return first_link_target(texts, origin);
}

std::optional<std::string> start_link_target(const std::vector<std::string>& arguments,
                                             std::string_view origin) {
  // The first element is the program itself; this test also keeps begin() + 1 valid for an empty
  // list.
  if (arguments.size() < 2) return std::nullopt;
  // What the deep-link plug-in announces of these arguments once the program is ready.
  return first_link_target(shell::links_among({arguments.begin() + 1, arguments.end()},
                                              {std::string(config::kDeepLinkScheme)}),
                           origin);
}

void on_new_deep_links(const shell::AppHandle& app, const std::string& origin,
                       const std::string& payload) {
  if (auto target = deep_links_target(payload, origin)) (void)open_in_main_window(app, *target);
}

std::optional<std::string> second_start_target(const std::vector<std::string>& arguments) {
  std::optional<std::string> target;
  // An argument that resolves to nothing is passed over: {"prog", " ", "/now"} gives kAppUrl +
  // "/now".
  for (std::size_t i = 1; i < arguments.size() && !target; ++i)
    target = resolve_deep_link(arguments[i], config::kAppUrl);
  return target;
}

void on_second_start(const shell::AppHandle& app, const std::vector<std::string>& arguments,
                     const std::string& working_directory) {
  (void)working_directory;  // addresses never depend on where the later start ran
  auto target = second_start_target(arguments);
  // A closed window is made again on the link itself, not first on the sign-in page.
  if (!target || app.get_webview_window(config::kMainWindow)) show_main_window(app);
  if (target) (void)open_in_main_window(app, *target);
}

}  // namespace quorvel
