#pragma once

#include <string>
#include <vector>

#include "shell/fake_timers.hpp"
#include "shell/view_recovery.hpp"

namespace shell {

// An in-memory web view for the recovery: every request is logged as a line ("reload
// <url>", "show <url> <document>", "offer", "withdraw", "end process", "reveal"), its clock stands
// still until advanced, and timers fire only then, in the order they fall due.
class FakeWebView : public RecoveredView {
 public:
  void reload(const std::string& url) override { log.push_back("reload " + url); }
  void show_document(const std::string& url, const std::string& document) override {
    log.push_back("show " + url + " " + document);
  }
  bool is_loading() const override { return loading; }
  void offer_hang_choice(bool shown) override { log.push_back(shown ? "offer" : "withdraw"); }
  void end_web_process() override { log.push_back("end process"); }
  void reveal() override { log.push_back("reveal"); }
  TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fire) override {
    return timers_.start(delay, std::move(fire));
  }
  void cancel_timer(TimerId id) override { timers_.cancel(id); }
  Clock::time_point now() const override { return timers_.now(); }

  // Moves the clock on by `by`, firing every timer that falls due on the way.
  void advance(std::chrono::milliseconds by) { timers_.advance(by); }
  std::size_t running_timers() const { return timers_.running(); }

  std::vector<std::string> log;
  bool loading = false;

 private:
  FakeTimers timers_;
};

}  // namespace shell
