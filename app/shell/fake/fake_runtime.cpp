#include "shell/fake_runtime.hpp"

namespace shell {

std::expected<void, std::string> FakeRuntime::init(RuntimeHost& host) {
  host_ = &host;
  return {};
}

int FakeRuntime::run(std::function<void()> on_ready) {
  {
    std::lock_guard lock(mutex_);
    running_ = true;
  }
  on_ready();
  for (;;) {
    UniqueFunction<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return exit_code_.has_value() || !tasks_.empty(); });
      if (exit_code_) break;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
  std::lock_guard lock(mutex_);
  running_ = false;
  ended_ = true;
  tasks_.clear();
  return *exit_code_;
}

bool FakeRuntime::post(UniqueFunction<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (ended_) return false;
    tasks_.push_back(std::move(task));
  }
  wake_.notify_all();
  return true;
}

void FakeRuntime::quit(int code) {
  {
    std::lock_guard lock(mutex_);
    exit_code_ = code;
  }
  wake_.notify_all();
}

void FakeRuntime::pump() {
  for (;;) {
    UniqueFunction<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
}

std::expected<void, std::string> FakeRuntime::check(const std::string& operation,
                                                    const std::string& detail) {
  std::lock_guard lock(mutex_);
  if (failing_.contains(operation)) return std::unexpected(operation + " refused");
  requests_.push_back(detail.empty() ? operation : operation + " " + detail);
  return {};
}

bool FakeRuntime::has_window(std::string_view label) {
  std::lock_guard lock(mutex_);
  return windows_.contains(std::string(label));
}

std::expected<void, std::string> FakeRuntime::show_window(std::string_view label) {
  if (!has_window(label)) return std::unexpected("window not found");
  if (auto ok = check("show", std::string(label)); !ok) return ok;
  std::lock_guard lock(mutex_);
  windows_[std::string(label)].visible = true;
  return {};
}

std::expected<void, std::string> FakeRuntime::focus_window(std::string_view label) {
  if (!has_window(label)) return std::unexpected("window not found");
  return check("focus", std::string(label));
}

std::expected<void, std::string> FakeRuntime::navigate_window(std::string_view label,
                                                              const std::string& url,
                                                              AddressUse use) {
  if (!has_window(label)) return std::unexpected("window not found");
  if (auto ok = check("navigate", std::string(label) + " " + url); !ok) return ok;
  std::lock_guard lock(mutex_);
  auto& window = windows_[std::string(label)];
  window.url = url;
  window.url_use = use;
  return {};
}

std::expected<void, std::string> FakeRuntime::create_window(const WindowSpec& wanted) {
  if (has_window(wanted.label))
    return std::unexpected("a window labelled " + wanted.label + " exists");
  std::string shown = wanted.url.empty() ? "packaged" : wanted.url;
  if (auto ok = check("create", wanted.label + " " + shown); !ok) return ok;
  std::lock_guard lock(mutex_);
  windows_[wanted.label] = FakeWindow{wanted, shown, wanted.url_use, wanted.visible};
  return {};
}

std::expected<MenuItem, std::string> FakeRuntime::create_menu_item(MenuItem item) {
  if (auto ok = check("menu_item", item.id); !ok) return std::unexpected(ok.error());
  return item;
}

std::expected<Menu, std::string> FakeRuntime::create_menu(Menu menu) {
  if (auto ok = check("menu", ""); !ok) return std::unexpected(ok.error());
  return menu;
}

std::expected<void, std::string> FakeRuntime::create_tray(TraySpec wanted) {
  if (auto ok = check("tray", wanted.tooltip); !ok) return ok;
  std::lock_guard lock(mutex_);
  trays_.push_back(std::move(wanted));
  return {};
}

void FakeRuntime::open_with_default_handler(const std::string& address, Opened done) {
  auto ok = check("open", address);
  if (ok) {
    std::lock_guard lock(mutex_);
    opened_.push_back(address);
    if (holding_opens_) {
      held_opens_.push_back(std::move(done));
      return;
    }
  }
  done(std::move(ok));
}

void FakeRuntime::answer_opens(const std::expected<void, std::string>& outcome) {
  std::vector<Opened> held;
  {
    std::lock_guard lock(mutex_);
    held.swap(held_opens_);
    holding_opens_ = false;
  }
  for (auto& done : held) done(outcome);
}

void FakeRuntime::drop_opens() {
  std::vector<Opened> held;
  {
    std::lock_guard lock(mutex_);
    held.swap(held_opens_);
    holding_opens_ = false;
  }
}

void FakeRuntime::close_window(const std::string& label) {
  std::lock_guard lock(mutex_);
  windows_.erase(label);
}

std::vector<std::string> FakeRuntime::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::map<std::string, FakeRuntime::FakeWindow> FakeRuntime::windows() const {
  std::lock_guard lock(mutex_);
  return windows_;
}

std::vector<std::string> FakeRuntime::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

}  // namespace shell
