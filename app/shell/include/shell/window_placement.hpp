#pragma once

#include <optional>

#include "shell/types.hpp"

namespace shell {

// A rectangle in a screen's logical units: AppKit's points, GDK's application pixels (the
// device pixels divided by the scale). Whether y grows up (AppKit) or down (X11) does not
// matter to the rule below, which only centres.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

// How a window first opens.
struct FirstPlacement {
  Size inner_size;
  // The wanted minimum, lowered only on a screen too small to show it: a window larger
  // than the screen could neither be seen whole nor made smaller to fit.
  std::optional<Size> min_inner_size;
  // The whole window (content and the system's frame), centred in the visible area;
  // nothing when the screen is not known, and the toolkit places the window itself.
  std::optional<Rect> frame;
  bool operator==(const FirstPlacement&) const = default;
};

// The window's first size and place on a screen whose visible area (without the menu bar,
// the Dock, panels) is `visible`: the wanted size where it fits, shrunk to what is visible
// where it does not, but not below the wanted minimum unless the screen itself is smaller.
// `frame_extra`: what the system's frame adds to the content (AppKit's title bar); zero
// where the toolkit's size already counts its decorations or the window manager adds them.
FirstPlacement first_placement(const WindowSpec& wanted, const Rect& visible, Size frame_extra);

}  // namespace shell
