/*
 * Turns the compile-time constants of the header into the objects the shell is configured with.
 * shell_config fills one Config, taking its single window from main_window and its picture from
 * default_window_icon. The image bytes are compiled into arrays here, so building the icon reads
 * no file at run time.
 */
#include "app_config.hpp"

#include <cstdint>

namespace quorvel::config {

namespace {

constexpr std::uint8_t kDefaultIconRgba[] = {
#include "../icons/default_icon_rgba.inc"
};
// At four bytes a pixel this is 4096 bytes; an include of another length stops the build, since
// default_window_icon states 32 x 32 separately from the data.
static_assert(sizeof(kDefaultIconRgba) == 32 * 32 * 4, "the default icon is 32 x 32 RGBA");

// icons/128x128.png and icons/128x128@2x.png, drawn from the same master.
constexpr std::uint8_t kIcon128Png[] = {
#include "icon_128_png.inc"
};
constexpr std::uint8_t kIcon256Png[] = {
#include "icon_256_png.inc"
};

}  // namespace

shell::WindowSpec main_window() {
  shell::WindowSpec window;
  window.label = std::string(kMainWindow);
  window.url = "";  // the packaged page
  window.title = std::string(kWindowTitle);
  window.inner_size = kWindowSize;
  window.min_inner_size = kWindowMinSize;
  window.max_inner_size = std::nullopt;
  window.center = true;
  window.resizable = true;
  window.decorations = true;
  window.visible = true;
  window.focus = true;
  window.zoom_hotkeys = false;
  window.devtools = false;
  return window;
}

shell::Icon default_window_icon() {
  // Only the first picture is raw pixels; the 128 and 256 entries are PNG data. All three arrays
  // last as long as the program.
  return shell::Icon{32, 32, kDefaultIconRgba, {{128, kIcon128Png}, {256, kIcon256Png}}};
}

shell::Config shell_config() {
  shell::Config config;
  config.product_name = std::string(kProductName);
  config.version = std::string(kVersion);
  config.identifier = std::string(kIdentifier);
  config.windows = {main_window()};
  config.default_window_icon = default_window_icon();
  config.deep_link_schemes = {std::string(kDeepLinkScheme)};
  for (auto pattern : kOpenerPatterns) config.opener_patterns.emplace_back(pattern);
  config.packaged_origin = {std::string(kPackagedScheme), std::string(kPackagedHost)};
  config.dev_page_origin = std::string(kDevPageUrl);
  config.web_app_origin = std::string(kAppUrl);
  return config;
}

}  // namespace quorvel::config
