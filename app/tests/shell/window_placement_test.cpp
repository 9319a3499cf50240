// Where the window first opens: the configured 1280 x 840 (at least 900 x 600) on the screens
// people have, described as the system describes them.
#include "shell/window_placement.hpp"

#include <gtest/gtest.h>

#include <string>

namespace shell {
namespace {

// A screen as its owner sees it: its size in device pixels, its scale, and what the system
// keeps for itself along its edges (menu bar, Dock, panels), in logical units.
struct FakeScreen {
  Size pixels;
  int scale = 1;
  int top = 0;  // menu bar, top panel
  int bottom = 0;
  int left = 0;
  int origin_x = 0;  // where the screen sits among the others
  // What AppKit's visibleFrame (y grows up from the bottom edge) and GDK's work area (y grows
  // down from the top) report for it.
  Rect visible_from_bottom() const {
    return {origin_x + left, bottom, pixels.width / scale - left,
            pixels.height / scale - top - bottom};
  }
  Rect visible_from_top() const {
    return {origin_x + left, top, pixels.width / scale - left,
            pixels.height / scale - top - bottom};
  }
};

WindowSpec main_window() {
  WindowSpec wanted;
  wanted.label = "main";
  wanted.inner_size = {1280, 840};
  wanted.min_inner_size = Size{900, 600};
  return wanted;
}

constexpr Size kTitleBar{0, 28};  // a titled NSWindow's frame less its content
constexpr Size kNoFrame{0, 0};    // X11 without a window manager, and Wayland's own frame

struct Case {
  std::string what;
  Rect visible;
  Size frame_extra;
  FirstPlacement expected;
};

TEST(WindowPlacement, FitsTheVisibleAreaOfEachScreen) {
  const FakeScreen air{{2880, 1800}, 2, 25, 70};  // 13-inch MacBook Air: menu bar and Dock
  const FakeScreen air_dock_left{{2880, 1800}, 2, 25, 0, 64};
  const FakeScreen full_hd_scaled{{1920, 1080}, 2};     // GDK_SCALE=2 on a 1920 x 1080 screen
  const FakeScreen uhd_looks_full_hd{{3840, 2160}, 2};  // "looks like 1920 x 1080"
  const FakeScreen studio{{5120, 2880}, 2, 25, 80};
  const FakeScreen second{{2560, 1440}, 1, 0, 0, 0, 1920};  // right of a 1920 wide one
  const FakeScreen tiny{{800, 500}, 1, 24};
  const Case cases[] = {
      // 805 points between menu bar and Dock: the title bar and 777 of content, full width.
      {"MacBook Air with its Dock",
       air.visible_from_bottom(),
       kTitleBar,
       {{1280, 777}, Size{900, 600}, Rect{80, 70, 1280, 805}}},
      // A Dock along the side leaves the width; 875 points of height hold 840 and the bar.
      {"MacBook Air, Dock at the left",
       air_dock_left.visible_from_bottom(),
       kTitleBar,
       {{1280, 840}, Size{900, 600}, Rect{112, 3, 1280, 868}}},
      // 960 x 540 application pixels: narrower than wanted and lower than the minimum, so
      // the height takes all there is and the minimum yields to it.
      {"1920 x 1080 at scale 2",
       full_hd_scaled.visible_from_top(),
       kNoFrame,
       {{960, 540}, Size{900, 540}, Rect{0, 0, 960, 540}}},
      {"3840 x 2160 at scale 2",
       uhd_looks_full_hd.visible_from_top(),
       kNoFrame,
       {{1280, 840}, Size{900, 600}, Rect{320, 120, 1280, 840}}},
      {"large screen, AppKit",
       studio.visible_from_bottom(),
       kTitleBar,
       {{1280, 840}, Size{900, 600}, Rect{640, 80 + 233, 1280, 868}}},
      {"second screen to the right",
       second.visible_from_top(),
       kNoFrame,
       {{1280, 840}, Size{900, 600}, Rect{1920 + 640, 300, 1280, 840}}},
      // Smaller than the minimum both ways: the whole visible area, title bar included.
      {"screen smaller than the minimum",
       tiny.visible_from_bottom(),
       kTitleBar,
       {{800, 448}, Size{800, 448}, Rect{0, 0, 800, 476}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FirstPlacement placed = first_placement(main_window(), c.visible, c.frame_extra);
    EXPECT_EQ(placed, c.expected);
    ASSERT_TRUE(placed.frame);
    // Whatever the screen, the whole window is inside what is visible.
    EXPECT_GE(placed.frame->x, c.visible.x);
    EXPECT_GE(placed.frame->y, c.visible.y);
    EXPECT_LE(placed.frame->x + placed.frame->width, c.visible.x + c.visible.width);
    EXPECT_LE(placed.frame->y + placed.frame->height, c.visible.y + c.visible.height);
  }
}

TEST(WindowPlacement, ShrinksOnlyTheDimensionThatDoesNotFit) {
  // Wide enough, too low: the width stays as configured.
  FirstPlacement low = first_placement(main_window(), {0, 0, 1600, 700}, kNoFrame);
  EXPECT_EQ(low.inner_size, (Size{1280, 700}));
  // High enough, too narrow: the height stays; shrinking stops at nothing short of the room.
  FirstPlacement narrow = first_placement(main_window(), {0, 0, 1000, 1000}, kNoFrame);
  EXPECT_EQ(narrow.inner_size, (Size{1000, 840}));
  EXPECT_EQ(narrow.min_inner_size, (Size{900, 600}));
}

TEST(WindowPlacement, AnUnknownScreenLeavesTheWindowAsWanted) {
  WindowSpec wanted = main_window();
  for (const Rect& unknown : {Rect{}, Rect{0, 0, 1440, 0}, Rect{0, 0, -5, 900}}) {
    FirstPlacement placed = first_placement(wanted, unknown, kTitleBar);
    EXPECT_EQ(placed.inner_size, wanted.inner_size);
    EXPECT_EQ(placed.min_inner_size, wanted.min_inner_size);
    EXPECT_FALSE(placed.frame);
  }
}

TEST(WindowPlacement, AWindowWithoutAMinimumGetsNone) {
  WindowSpec wanted = main_window();
  wanted.min_inner_size.reset();
  FirstPlacement placed = first_placement(wanted, {0, 0, 800, 500}, kNoFrame);
  EXPECT_EQ(placed.inner_size, (Size{800, 500}));
  EXPECT_FALSE(placed.min_inner_size);
}

}  // namespace
}  // namespace shell
