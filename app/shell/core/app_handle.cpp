/*
 * Gives application code one handle on the shared Core. Work on windows, menus and the tray is
 * wrapped in a closure and handed to on_main, whose result or error becomes the return value.
 * Those closures hold their own copies of core_ and the arguments, so they do not depend on the
 * handle that made them. request_exit posts its task without waiting, as open_with_default_handler
 * does off the main thread; listeners, background tasks and settings go straight to Core.
 */
#include "shell/app_handle.hpp"

#include <cstdio>
#include <cstdlib>

#include "shell/core.hpp"
#include "shell/paths.hpp"

namespace shell {

using Done = std::expected<void, std::string>;

Done Window::show() const {
  return core_->on_main<void>(
      [core = core_, label = label_] { return core->runtime().show_window(label); });
}

Done Window::focus() const {
  return core_->on_main<void>(
      [core = core_, label = label_] { return core->runtime().focus_window(label); });
}

Done Window::navigate(const std::string& absolute_url, AddressUse use) const {
  return core_->on_main<void>([core = core_, label = label_, absolute_url, use] {
    return core->runtime().navigate_window(label, absolute_url, use);
  });
}

// Gives nothing both when no window has the label and when on_main fails, so a caller cannot tell
// the two apart.
std::optional<Window> AppHandle::get_webview_window(std::string_view label) const {
  auto found = core_->on_main<bool>([core = core_, label = std::string(label)] {
    return std::expected<bool, std::string>(core->runtime().has_window(label));
  });
  if (!found || !*found) return std::nullopt;
  return Window(core_, std::string(label));
}

std::expected<Window, std::string> AppHandle::create_webview_window(
    const WindowSpec& wanted) const {
  auto created = core_->on_main<void>(
      [core = core_, wanted] { return core->runtime().create_window(wanted); });
  if (!created) return std::unexpected(created.error());
  return Window(core_, wanted.label);
}

// Success means only that the loop took the task, not that request_quit has run; kLoopGone means
// that it refused it.
Done AppHandle::request_exit(int code) const {
  Runtime* runtime = &core_->runtime();
  if (!runtime->post([runtime, code] { runtime->request_quit(code); }))
    return std::unexpected(kLoopGone);
  return {};
}

void AppHandle::cleanup_and_exit(int code) const {
  core_->cleanup();
  // _Exit runs no atexit handlers or static destructors and need not flush stdio, so buffered
  // output is written out here. Core::cleanup has run by then, and runs its work once even if
  // called again.
  std::fflush(nullptr);
  std::_Exit(code);
}

const Config& AppHandle::config() const {
  return core_->config();
}

std::expected<std::filesystem::path, std::string> AppHandle::app_data_dir() const {
  return shell::app_data_dir(core_->config().identifier);
}

std::optional<Icon> AppHandle::default_window_icon() const {
  return core_->config().default_window_icon;
}

std::expected<MenuItem, std::string> AppHandle::create_menu_item(std::string id, std::string text,
                                                                 bool enabled) const {
  return core_->on_main<MenuItem>([core = core_, item = MenuItem{id, text, enabled}] {
    return core->runtime().create_menu_item(item);
  });
}

std::expected<Menu, std::string> AppHandle::create_menu(std::vector<MenuItem> items) const {
  return core_->on_main<Menu>(
      [core = core_, menu = Menu{std::move(items)}] { return core->runtime().create_menu(menu); });
}

Done AppHandle::create_tray(TraySpec wanted) const {
  return core_->on_main<void>(
      [core = core_, wanted = std::move(wanted)] { return core->runtime().create_tray(wanted); });
}

void AppHandle::listen(std::string event,
                       std::function<void(const std::string& payload)> listener) const {
  core_->listen(std::move(event), std::move(listener));
}

// Core::emit calls the listeners on the calling thread before this returns, and outside its lock,
// so a listener may itself listen or emit.
void AppHandle::emit(const std::string& event, const std::string& payload) const {
  core_->emit(event, payload);
}

// Returns nothing: the outcome goes to done. When the loop refuses the task, done is called right
// here, on the calling thread, with kLoopGone.
void AppHandle::open_with_default_handler(std::string address,
                                          UniqueFunction<void(Done)> done) const {
  Runtime& runtime = core_->runtime();
  if (runtime.is_main_thread()) {
    runtime.open_with_default_handler(address, std::move(done));
    return;
  }
  // The outcome is shared so that it can still be reported when the loop refuses the task.
  auto pending = std::make_shared<Opened>(std::move(done));
  bool queued = runtime.post([core = core_, address = std::move(address), pending] {
    core->runtime().open_with_default_handler(address, std::move(*pending));
  });
  if (!queued) (*pending)(std::unexpected(kLoopGone));
}

// The task is empty: a success coming back shows that on_main got as far as running it.
Done AppHandle::wait_for_main_thread() const {
  return core_->on_main<void>([] { return Done{}; });
}

void AppHandle::spawn(std::function<void()> task) const {
  core_->spawn(std::move(task));
}

void AppHandle::spawn_ordered(std::function<void()> task) const {
  core_->spawn_ordered(std::move(task));
}

StopToken AppHandle::ending() const {
  return core_->ending();
}

WeakAppHandle AppHandle::weak() const {
  return WeakAppHandle(*this);
}

}  // namespace shell
