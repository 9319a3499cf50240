#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace shell {

class AppHandle;

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// The same picture drawn for more pixels, as PNG bytes: a screen that scales (2x, 3x) shows
// a larger drawing where scaling up the small one would blur it.
struct IconRendition {
  int size = 0;  // width and height in pixels
  std::span<const std::uint8_t> png;
};

// Raw RGBA pixels compiled into the program, and the picture's larger renditions, smallest
// first.
struct Icon {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;
  std::vector<IconRendition> larger = {};
};

// How long an address the program opens in a window stays good: `once` for an address that
// admits one visit (a sign-in ticket), which is then never loaded again; see NavigationPolicy.
enum class AddressUse { lasting, once };

// Everything a backend needs to create one web-view window.
struct WindowSpec {
  std::string label;
  std::string url;  // absolute address; empty means the packaged page
  AddressUse url_use = AddressUse::lasting;
  std::string title;
  Size inner_size;
  std::optional<Size> min_inner_size;
  std::optional<Size> max_inner_size;
  bool center = false;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool zoom_hotkeys = false;
  bool devtools = false;
  // Keeps the web view out of sight while the first page starts, for a window that is
  // expected to leave that page at once; see ViewRecovery. Zero shows it from the start.
  std::chrono::milliseconds hold_first_page{0};
};

struct MenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
};

struct Menu {
  std::vector<MenuItem> items;
};

enum class MouseButton { left, right, middle };
enum class ButtonState { up, down };

struct TrayEvent {
  enum class Kind { click, double_click, enter, move, leave };
  Kind kind = Kind::click;
  MouseButton button = MouseButton::left;
  ButtonState state = ButtonState::up;
};

struct TraySpec {
  std::optional<Icon> icon;
  bool icon_is_template = false;
  std::string tooltip;
  Menu menu;
  bool menu_on_left_click = true;
  std::function<void(AppHandle, const std::string& item_id)> on_menu;
  std::function<void(const TrayEvent&)> on_icon;
};

// Answer of the packaged-content scheme for one request.
struct PackagedResponse {
  std::string body;
  std::string content_type;
};

struct RunEvent {
  enum class Kind { ready, exit_requested, exit };
  Kind kind = Kind::ready;
  int exit_code = 0;
};

}  // namespace shell
