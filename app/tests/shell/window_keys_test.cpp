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
      {{"Left", false, false, true}, KeyBinding{C::back, false}},
      {{"Right", false, false, true}, KeyBinding{C::forward, false}},
      {{"Back"}, KeyBinding{C::back, false}},
      {{"F5"}, KeyBinding{C::reload, true}},
      {{"r", true}, KeyBinding{C::reload, true}},
      {{"p", true}, KeyBinding{C::print, true}},
      {{"f", true}, KeyBinding{C::find, true}},
      {{"z", true}, KeyBinding{C::undo, true}},
      {{"z", true, true}, KeyBinding{C::redo, true}},
      {{"w", true}, KeyBinding{C::close, false}},
      {{"q", true}, KeyBinding{C::quit, false}},
      // Plain typing, arrows without Alt and the zoom keys are the page's alone.
      {{"r"}, std::nullopt},
      {{"Left"}, std::nullopt},
      {{"Left", true}, std::nullopt},
      {{"q", true, false, true}, std::nullopt},
      {{"plus", true}, std::nullopt},
      {{"minus", true}, std::nullopt},
      {{"0", true}, std::nullopt},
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
