#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shell/runtime.hpp"
#include "shell/unique_function.hpp"

namespace shell {

// An in-memory backend: windows are records, every request is logged, and any operation
// can be told to fail. The thread that creates it is the main thread.
class FakeRuntime : public Runtime {
 public:
  struct FakeWindow {
    WindowSpec wanted;
    std::string url;  // what the web view shows; "packaged" for the packaged page
    AddressUse url_use = AddressUse::lasting;
    bool visible = true;
  };

  FakeRuntime() : main_thread_(std::this_thread::get_id()) {}

  std::expected<void, std::string> init(RuntimeHost& host) override;
  int run(std::function<void()> on_ready) override;
  bool post(UniqueFunction<void()> task) override;
  bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  void quit(int code) override;

  bool has_window(std::string_view label) override;
  std::expected<void, std::string> show_window(std::string_view label) override;
  std::expected<void, std::string> focus_window(std::string_view label) override;
  std::expected<void, std::string> navigate_window(std::string_view label, const std::string& url,
                                                   AddressUse use) override;
  std::expected<void, std::string> create_window(const WindowSpec& wanted) override;
  std::expected<MenuItem, std::string> create_menu_item(MenuItem item) override;
  std::expected<Menu, std::string> create_menu(Menu menu) override;
  std::expected<void, std::string> create_tray(TraySpec wanted) override;
  void open_with_default_handler(const std::string& address, Opened done) override;

  // Test controls. Operation names: show, focus, navigate, create, menu_item, menu, tray, open.
  void fail(const std::string& operation) { failing_.insert(operation); }
  // Launches through the default handler wait, unanswered, until answer_opens (all of them
  // with that outcome) or drop_opens (none of them ever answered).
  void hold_opens() {
    std::lock_guard lock(mutex_);
    holding_opens_ = true;
  }
  void answer_opens(const std::expected<void, std::string>& outcome);
  void drop_opens();
  void close_window(const std::string& label);
  // Runs queued main-thread tasks without a loop (for tests that never call run()).
  void pump();

  std::vector<std::string> requests() const;
  std::map<std::string, FakeWindow> windows() const;
  std::vector<TraySpec>& trays() { return trays_; }
  std::vector<std::string> opened() const;
  RuntimeHost* host() const { return host_; }

 private:
  std::expected<void, std::string> check(const std::string& operation, const std::string& detail);
  std::thread::id main_thread_;
  RuntimeHost* host_ = nullptr;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<UniqueFunction<void()>> tasks_;
  bool running_ = false;
  bool ended_ = false;
  std::optional<int> exit_code_;
  std::set<std::string> failing_;
  std::map<std::string, FakeWindow> windows_;
  std::vector<std::string> requests_;
  std::vector<TraySpec> trays_;
  std::vector<std::string> opened_;
  bool holding_opens_ = false;
  std::vector<Opened> held_opens_;
};

}  // namespace shell
