#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/stop_token.hpp"
#include "shell/types.hpp"
#include "shell/unique_function.hpp"

namespace shell {

class Core;
struct Config;

// A window found by label. Every request is carried out on the main thread; made from
// another thread it waits for the answer.
class Window {
 public:
  Window(std::shared_ptr<Core> core, std::string label)
      : core_(std::move(core)), label_(std::move(label)) {}
  const std::string& label() const { return label_; }
  std::expected<void, std::string> show() const;
  std::expected<void, std::string> focus() const;
  std::expected<void, std::string> navigate(const std::string& absolute_url,
                                            AddressUse use = AddressUse::lasting) const;

 private:
  std::shared_ptr<Core> core_;
  std::string label_;
};

class WeakAppHandle;

// A copyable, thread-safe handle of the running application. A handle keeps the application
// alive, so whatever the application itself owns (plug-ins, listeners, tray actions) keeps a
// WeakAppHandle instead.
class AppHandle {
 public:
  AppHandle() = default;
  explicit AppHandle(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  std::optional<Window> get_webview_window(std::string_view label) const;
  std::expected<Window, std::string> create_webview_window(const WindowSpec& wanted) const;

  // Asks the event loop to end with this code, once every window has closed as its close
  // button would (Runtime::request_quit); fails when the loop cannot be reached.
  std::expected<void, std::string> request_exit(int code) const;
  // Runs the shell's clean-up and ends the process at once.
  [[noreturn]] void cleanup_and_exit(int code) const;

  std::expected<std::filesystem::path, std::string> app_data_dir() const;
  std::optional<Icon> default_window_icon() const;

  std::expected<MenuItem, std::string> create_menu_item(std::string id, std::string text,
                                                        bool enabled) const;
  std::expected<Menu, std::string> create_menu(std::vector<MenuItem> items) const;
  std::expected<void, std::string> create_tray(TraySpec wanted) const;

  // Application events: listeners run on the emitting thread.
  void listen(std::string event, std::function<void(const std::string& payload)> listener) const;
  void emit(const std::string& event, const std::string& payload) const;

  // Hands an address to the system's default handler (the opener service) without waiting.
  // done is called once with the outcome, on the main thread, or at once with "the event
  // loop is not running"; a loop that ends before it gets to the request drops done
  // uncalled (a Responder captured in it then rejects).
  void open_with_default_handler(std::string address,
                                 UniqueFunction<void(std::expected<void, std::string>)> done) const;

  // From another thread: waits until the main thread has carried out every request made
  // before this call. Fails with "the event loop is not running" once the loop has ended,
  // when such requests may have been dropped.
  std::expected<void, std::string> wait_for_main_thread() const;

  // Runs a task on the shell's worker pool. The task keeps what it needs but no handle: the
  // application ends on the main thread, which stops the pool and waits for its tasks.
  void spawn(std::function<void()> task) const;
  // Runs a task on the shell's ordered worker: one thread, tasks one after another in the
  // order they were handed in. For file work that must not hold the main thread; its tasks
  // must not wait for the main thread (the program's end waits for them).
  void spawn_ordered(std::function<void()> task) const;
  // Stopped when the application begins to end. Long work on the worker pool (a service
  // call) watches it and gives up, since the end waits for that work.
  StopToken ending() const;

  // What the shell was built from (identifier, deep-link schemes, opener patterns...).
  const Config& config() const;

  WeakAppHandle weak() const;

 private:
  friend class WeakAppHandle;
  std::shared_ptr<Core> core_;
};

// A handle that does not keep the application alive: for what the application owns and for
// threads that may outlive it.
class WeakAppHandle {
 public:
  WeakAppHandle() = default;
  explicit WeakAppHandle(const AppHandle& app) : core_(app.core_) {}
  // The application while it still exists.
  std::optional<AppHandle> lock() const {
    auto core = core_.lock();
    if (!core) return std::nullopt;
    return AppHandle(std::move(core));
  }

 private:
  std::weak_ptr<Core> core_;
};

}  // namespace shell
