#pragma once

#include <optional>
#include <string>

namespace shell {

// What the keys and buttons people use in every browser do in a window.
enum class WindowCommand {
  back,
  forward,
  reload,
  print,
  find,
  undo,
  redo,
  full_screen,  // on, or off again
  close,
  quit,
};

// A key as pressed: its name as the toolkit spells it for the key without Shift ("r", "z",
// "Left", "F5"), and the modifiers held.
struct KeyChord {
  std::string key;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

struct KeyBinding {
  WindowCommand command;
  // The page gets the key first, and the window acts only when the page did not use it (a
  // web app's own find, undo or print). The others (closing, quitting, the way back, full
  // screen) are the window's, as a browser keeps them, and never reach the page: a page must
  // not keep the user in full screen.
  bool page_first;
  bool operator==(const KeyBinding&) const = default;
};

// The window's own meaning of a key, if it has one.
std::optional<KeyBinding> window_key(const KeyChord& chord);

// The extra buttons of a mouse, by their X11/GDK number (8 back, 9 forward).
std::optional<WindowCommand> window_mouse_button(unsigned button);

}  // namespace shell
