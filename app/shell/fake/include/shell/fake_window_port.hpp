#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/fake_timers.hpp"
#include "shell/window_port.hpp"

namespace shell {

// An in-memory window for the controller: every request is logged as a line ("load <url>",
// "reload", "show <url> <document>", "history <steps>", "script <world> <script>", "offer",
// "withdraw", "end process", "reveal", "ask downloads", "cancel downloads", "ask page",
// "close", "kept"); its clock stands still until advanced, timers fire only then, and the
// scripts it was asked to run wait until answered.
class FakeWindowPort : public WindowPort {
 public:
  bool can_load(const std::string& url) const override { return url.find(':') != url.npos; }
  void load(const std::string& url) override {
    log.push_back("load " + url);
    shown = url;  // as an engine names a load it was asked for at once
  }
  void reload() override { log.push_back("reload"); }
  std::string address() const override { return shown; }
  void show_document(const std::string& url, const std::string& document) override {
    log.push_back("show " + url + " " + document);
    shown = url;
  }
  bool is_loading() const override { return loading; }
  std::optional<std::string> history_address(int steps) const override {
    return steps < 0 ? back : forward;
  }
  void go_in_history(int steps) override { log.push_back("history " + std::to_string(steps)); }
  void run_script(const std::string& world, const std::string& script,
                  std::function<void(bool)> answered) override {
    log.push_back("script " + world + " " + script);
    scripts_.push_back(std::move(answered));
  }
  void offer_hang_choice(bool shown_now) override {
    log.push_back(shown_now ? "offer" : "withdraw");
  }
  void end_web_process() override { log.push_back("end process"); }
  void reveal() override { log.push_back("reveal"); }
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
  void close_now() override {
    log.push_back("close");
    if (closed) closed();
  }
  void kept_open() override { log.push_back("kept"); }
  TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fire) override {
    return timers_.start(delay, std::move(fire));
  }
  void cancel_timer(TimerId id) override { timers_.cancel(id); }
  Clock::time_point now() const override { return timers_.now(); }

  // Answers the oldest script still waiting; false when none waits.
  bool answer_script(bool answer) {
    if (scripts_.empty()) return false;
    auto answered = std::move(scripts_.front());
    scripts_.pop_front();
    answered(answer);
    return true;
  }
  std::size_t waiting_scripts() const { return scripts_.size(); }
  // Moves the clock on by `by`, firing every timer that falls due on the way.
  void advance(std::chrono::milliseconds by) { timers_.advance(by); }
  std::size_t running_timers() const { return timers_.running(); }

  std::vector<std::string> log;
  std::string shown;
  std::optional<std::string> back;
  std::optional<std::string> forward;
  bool loading = false;
  bool downloads = false;
  bool has_page = true;
  std::function<void()> closed;  // what the backend does once the window has closed

 private:
  FakeTimers timers_;
  std::deque<std::function<void(bool)>> scripts_;
};

}  // namespace shell
