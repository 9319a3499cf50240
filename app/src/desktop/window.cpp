#include "desktop/window.hpp"

#include "app_config.hpp"
#include "url/url.hpp"

namespace quorvel {

void show_main_window(const shell::AppHandle& app) {
  auto window = app.get_webview_window(config::kMainWindow);
  if (!window) {
    // Closed while the program stays (in the tray, or on macOS): the way back is the window
    // as the program starts with it, on the sign-in page, which goes on to the web app by
    // itself when a session is saved.
    auto created = app.create_webview_window(config::main_window());
    if (!created) return;
    window = std::move(*created);
  }
  (void)window->show();
  (void)window->focus();
}

std::expected<void, std::string> open_in_main_window(const shell::AppHandle& app,
                                                     std::string_view address,
                                                     shell::AddressUse use) {
  auto parsed = url::parse(address);
  if (!parsed) return std::unexpected(parsed.error());
  // The address comes from outside (a link, the service's answer). The engine runs a
  // javascript: address inside the page it shows, the sign-in page with its bridge among them,
  // and other schemes have no place in this window either.
  if (parsed->scheme() != "http" && parsed->scheme() != "https")
    return std::unexpected("only http and https addresses open in the window");
  if (auto window = app.get_webview_window(config::kMainWindow)) {
    if (auto navigated = window->navigate(parsed->href(), use); !navigated) return navigated;
    (void)window->show();
    (void)window->focus();
    return {};
  }
  shell::WindowSpec wanted;
  wanted.label = std::string(config::kMainWindow);
  wanted.url = parsed->href();
  wanted.url_use = use;
  wanted.title = std::string(config::kWindowTitle);
  wanted.inner_size = config::kWindowSize;
  wanted.min_inner_size = config::kWindowMinSize;
  auto created = app.create_webview_window(wanted);
  if (!created) return std::unexpected(created.error());
  return {};
}

}  // namespace quorvel
