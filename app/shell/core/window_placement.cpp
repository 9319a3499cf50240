#include "shell/window_placement.hpp"

#include <algorithm>

namespace shell {

namespace {

struct Span {
  int size;
  int minimum;
};

// One dimension: `room` is what the content may take, the visible length less the frame.
Span fit(int wanted, int minimum, int room) {
  if (wanted <= room) return {wanted, minimum};
  if (minimum <= room) return {room, minimum};
  return {room, room};
}

}  // namespace

FirstPlacement first_placement(const WindowSpec& wanted, const Rect& visible, Size frame_extra) {
  if (visible.width <= 0 || visible.height <= 0)
    return {wanted.inner_size, wanted.min_inner_size, std::nullopt};
  Size minimum = wanted.min_inner_size.value_or(Size{});
  // A frame as large as the screen still leaves the content a pixel.
  Span width =
      fit(wanted.inner_size.width, minimum.width, std::max(1, visible.width - frame_extra.width));
  Span height = fit(wanted.inner_size.height, minimum.height,
                    std::max(1, visible.height - frame_extra.height));

  FirstPlacement placement;
  placement.inner_size = {width.size, height.size};
  if (wanted.min_inner_size) placement.min_inner_size = Size{width.minimum, height.minimum};
  Rect frame{0, 0, width.size + frame_extra.width, height.size + frame_extra.height};
  frame.x = visible.x + (visible.width - frame.width) / 2;
  frame.y = visible.y + (visible.height - frame.height) / 2;
  placement.frame = frame;
  return placement;
}

}  // namespace shell
