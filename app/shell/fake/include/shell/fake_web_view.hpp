#pragma once

#include <map>
#include <string>
#include <vector>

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
  TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fire) override;
  void cancel_timer(TimerId id) override { timers_.erase(id); }
  Clock::time_point now() const override { return now_; }

  // Moves the clock on by `by`, firing every timer that falls due on the way.
  void advance(std::chrono::milliseconds by);
  std::size_t running_timers() const { return timers_.size(); }

  std::vector<std::string> log;
  bool loading = false;

 private:
  struct Pending {
    Clock::time_point due;
    std::function<void()> fire;
  };
  Clock::time_point now_{};
  TimerId next_id_ = 1;
  std::map<TimerId, Pending> timers_;
};

}  // namespace shell
