/*
 * Turns key chords and mouse buttons into window commands, the keys through a fixed table and the
 * buttons by number. Input that matches nothing gives nullopt, which leaves it to the caller.
 */
#include "shell/window_keys.hpp"

#include <array>
#include <string_view>

namespace shell {

namespace {

struct Row {
  std::string_view key;
  bool ctrl, shift, alt;
  KeyBinding binding;
};

using C = WindowCommand;

// Zoom keys are left out on purpose: the window does not zoom.
constexpr std::array kKeys{
    Row{"Left", false, false, true, {C::back, false}},
    Row{"Right", false, false, true, {C::forward, false}},
    Row{"Back", false, false, false, {C::back, false}},
    Row{"Forward", false, false, false, {C::forward, false}},
    Row{"F5", false, false, false, {C::reload, true}},
    Row{"r", true, false, false, {C::reload, true}},
    Row{"p", true, false, false, {C::print, true}},
    Row{"f", true, false, false, {C::find, true}},
    Row{"z", true, false, false, {C::undo, true}},
    Row{"z", true, true, false, {C::redo, true}},
    Row{"y", true, false, false, {C::redo, true}},
    Row{"F11", false, false, false, {C::full_screen, false}},
    Row{"w", true, false, false, {C::close, false}},
    Row{"q", true, false, false, {C::quit, false}},
};

}  // namespace

std::optional<KeyBinding> window_key(const KeyChord& chord) {
  for (const auto& row : kKeys) {
    // All three modifiers must match exactly: Ctrl+r reloads, but Ctrl+Shift+r finds no row. Key
    // names are compared with their case, so redo by Ctrl+Shift needs the key to arrive as "z",
    // not "Z".
    if (row.key == chord.key && row.ctrl == chord.ctrl && row.shift == chord.shift &&
        row.alt == chord.alt)
      return row.binding;
  }
  return std::nullopt;
}

std::optional<WindowCommand> window_mouse_button(unsigned button) {
  if (button == 8) return WindowCommand::back;
  if (button == 9) return WindowCommand::forward;
  return std::nullopt;
}

}  // namespace shell
