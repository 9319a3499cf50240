#pragma once

#include <string>
#include <vector>

#include "shell/close_policy.hpp"
#include "shell/fake_timers.hpp"

namespace shell {

// An in-memory window for the closing: every request is logged as a line ("ask downloads",
// "cancel downloads", "ask page", "close", "kept"), and its timers fire only when the clock is
// advanced.
class FakeClosingWindow : public ClosingWindow {
 public:
  bool downloads_running() const override { return downloads; }
  void ask_about_downloads() override { log.push_back("ask downloads"); }
  void cancel_downloads() override {
    log.push_back("cancel downloads");
    downloads = false;
  }
  bool ask_page() override {
    log.push_back("ask page");
    return has_page;
  }
  void close_now() override { log.push_back("close"); }
  void kept_open() override { log.push_back("kept"); }
  TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fire) override {
    return timers_.start(delay, std::move(fire));
  }
  void cancel_timer(TimerId id) override { timers_.cancel(id); }

  // Moves the clock on by `by`, firing every timer that falls due on the way.
  void advance(std::chrono::milliseconds by) { timers_.advance(by); }
  std::size_t running_timers() const { return timers_.running(); }

  std::vector<std::string> log;
  bool downloads = false;
  bool has_page = true;

 private:
  FakeTimers timers_;
};

}  // namespace shell
