#include "app_config.hpp"

#include <cstdint>

namespace quorvel::config {

namespace {

constexpr std::uint8_t kDefaultIconRgba[] = {
#include "../icons/default_icon_rgba.inc"
};
static_assert(sizeof(kDefaultIconRgba) == 32 * 32 * 4, "the default icon is 32 x 32 RGBA");

}  // namespace

shell::WindowSpec main_window() {
  shell::WindowSpec spec;
  spec.label = std::string(kMainWindow);
  spec.url = "";  // the packaged page
  spec.title = std::string(kWindowTitle);
  spec.inner_size = kWindowSize;
  spec.min_inner_size = kWindowMinSize;
  spec.max_inner_size = std::nullopt;
  spec.center = true;
  spec.resizable = true;
  spec.decorations = true;
  spec.visible = true;
  spec.focus = true;
  spec.zoom_hotkeys = false;
  spec.devtools = false;
  return spec;
}

shell::Icon default_window_icon() {
  return shell::Icon{32, 32, kDefaultIconRgba};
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
  return config;
}

}  // namespace quorvel::config
