#pragma once

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "shell/types.hpp"
#include "shell/window_controller.hpp"

namespace shell {

// One web-view window of a backend as the registry holds it.
class PlatformWindow {
 public:
  virtual ~PlatformWindow() = default;
  virtual void show() = 0;
  virtual void focus() = 0;
  virtual WindowController& controller() = 0;
};

// The backend's windows by label, and the runtime's window operations on them: one set of
// rules (unique labels, the same errors) for every backend. Main thread only.
class WindowRegistry {
 public:
  using Made = std::expected<std::unique_ptr<PlatformWindow>, std::string>;

  PlatformWindow* find(std::string_view label) const;
  bool has(std::string_view label) const { return find(label) != nullptr; }
  bool empty() const { return windows_.empty(); }

  std::expected<void, std::string> show(std::string_view label);
  std::expected<void, std::string> focus(std::string_view label);
  std::expected<void, std::string> navigate(std::string_view label, const std::string& url,
                                            AddressUse use);
  // Adds the window `make` builds for `label`, unless a window of that label exists (then
  // `make` is not called).
  std::expected<void, std::string> add(const std::string& label, const std::function<Made()>& make);

  // The window of `label` is gone for the program. `window`: its object, for the backend to
  // let go of (at once, or once its toolkit has finished closing it); `ends_quit`: it was the
  // last window, closed on the way to ending the program.
  struct Removed {
    std::unique_ptr<PlatformWindow> window;
    bool ends_quit = false;
  };
  Removed remove(std::string_view label);

  // Quit: each window is asked to close as its close button would. A window may close at
  // once, inside its request, and leave the registry: the labels are taken first.
  void ask_all_to_close();
  // The first window for which `wanted` holds, or nullptr.
  PlatformWindow* find_if(const std::function<bool(PlatformWindow&)>& wanted) const;
  // Every window is let go of (the backend's end).
  void clear() { windows_.clear(); }

 private:
  std::map<std::string, std::unique_ptr<PlatformWindow>, std::less<>> windows_;
};

}  // namespace shell
