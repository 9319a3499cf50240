// The keys of a window: which do something, and whether the page is asked first.
#include "shell/window_keys.hpp"

#include <gtest/gtest.h>

namespace shell {
namespace {

using C = WindowCommand;

struct Case {
  KeyChord chord;
  std::optional<KeyBinding> expected;
};

TEST(WindowKeys, MapTheBrowserKeysAndNothingElse) {
  const Case cases[] = {
      {{.key = "Left", .alt = true}, KeyBinding{.command = C::back, .page_first = false}},
      {{.key = "Right", .alt = true}, KeyBinding{.command = C::forward, .page_first = false}},
      {{.key = "Back"}, KeyBinding{.command = C::back, .page_first = false}},
      {{.key = "F5"}, KeyBinding{.command = C::reload, .page_first = true}},
      {{.key = "r", .ctrl = true}, KeyBinding{.command = C::reload, .page_first = true}},
      {{.key = "p", .ctrl = true}, KeyBinding{.command = C::print, .page_first = true}},
      {{.key = "f", .ctrl = true}, KeyBinding{.command = C::find, .page_first = true}},
      {{.key = "z", .ctrl = true}, KeyBinding{.command = C::undo, .page_first = true}},
      {{.key = "z", .ctrl = true, .shift = true},
       KeyBinding{.command = C::redo, .page_first = true}},
      {{.key = "y", .ctrl = true}, KeyBinding{.command = C::redo, .page_first = true}},
      {{.key = "F11"}, KeyBinding{.command = C::full_screen, .page_first = false}},
      {{.key = "w", .ctrl = true}, KeyBinding{.command = C::close, .page_first = false}},
      {{.key = "q", .ctrl = true}, KeyBinding{.command = C::quit, .page_first = false}},
      // Plain typing, arrows without Alt and the zoom keys are the page's alone.
      {{.key = "r"}, std::nullopt},
      {{.key = "Left"}, std::nullopt},
      {{.key = "Left", .ctrl = true}, std::nullopt},
      {{.key = "q", .ctrl = true, .alt = true}, std::nullopt},
      {{.key = "plus", .ctrl = true}, std::nullopt},
      {{.key = "minus", .ctrl = true}, std::nullopt},
      {{.key = "0", .ctrl = true}, std::nullopt},
      // Only the chords a browser gives these meanings: Ctrl+Shift+Y and a plain y are typing,
      // F11 with Ctrl is not full screen.
      {{.key = "y"}, std::nullopt},
      {{.key = "y", .ctrl = true, .shift = true}, std::nullopt},
      {{.key = "F11", .ctrl = true}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chord.key + (c.chord.ctrl ? " ctrl" : "") + (c.chord.shift ? " shift" : "") +
                 (c.chord.alt ? " alt" : ""));
    EXPECT_EQ(window_key(c.chord), c.expected);
  }
}

TEST(WindowKeys, TheMousesExtraButtonsGoBackAndForward) {
  EXPECT_EQ(window_mouse_button(8), C::back);
  EXPECT_EQ(window_mouse_button(9), C::forward);
  EXPECT_EQ(window_mouse_button(1), std::nullopt);
  EXPECT_EQ(window_mouse_button(2), std::nullopt);
  EXPECT_EQ(window_mouse_button(3), std::nullopt);
}

}  // namespace
}  // namespace shell
