#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shell/fake_timers.hpp"
#include "shell/window_port.hpp"

namespace shell {

// An in-memory window for the controller: every request is logged as a line ("load <url>",
// "reload", "show <url> <document>", "history <steps>", "script <world> <script>", "end
// process", "reveal", "ask <question's text>", "ask page", "close", "kept", "bar <rows>",
// "cancel download <id>", "restart <id> <url>", "forget <id>", "open <file name>", "show in
// folder <file name>"); the debug output's lines go to `notes`. Its clock stands still until
// advanced, timers fire only then, and the scripts and the question it was asked wait until
// answered.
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
  void end_web_process() override { log.push_back("end process"); }
  void reveal() override { log.push_back("reveal"); }
  void ask(const WindowQuestion& question, std::function<void(bool)> answered) override {
    log.push_back("ask " + question.text);
    asked = question;
    answer_ = std::move(answered);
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
  void render_bar(const BarModel& model) override {
    bar = model;
    log.push_back("bar " + rows_of(model));
  }
  void cancel_download(DownloadId id) override {
    log.push_back("cancel download " + std::to_string(id));
  }
  DownloadPort::Restart restart_download(DownloadId id, const std::string& url) override {
    log.push_back("restart " + std::to_string(id) + " " + url);
    return restart_as;
  }
  void download_forgotten(DownloadId id) override { log.push_back("forget " + std::to_string(id)); }
  void open_file(const std::filesystem::path& file) override {
    log.push_back("open " + file.filename().string());
  }
  void show_in_folder(const std::filesystem::path& file) override {
    log.push_back("show in folder " + file.filename().string());
  }
  void note(const std::string& line) override { notes.push_back(line); }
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
  // Answers the question asked (true: its first answer); false when none waits.
  bool answer_question(bool first) {
    if (!answer_) return false;
    auto answered = std::exchange(answer_, nullptr);
    answered(first);
    return true;
  }
  // The rows from the top, "text · detail" each, between " | "; "empty" for none. (What
  // their controls are named shows in the presses a test finds by name.)
  static std::string rows_of(const BarModel& model) {
    std::string text;
    for (const auto& row : model.rows) {
      if (!text.empty()) text += " | ";
      text += row.text;
      if (!row.detail.empty()) text += " · " + row.detail;
    }
    return text.empty() ? "empty" : text;
  }
  // Moves the clock on by `by`, firing every timer that falls due on the way.
  void advance(std::chrono::milliseconds by) { timers_.advance(by); }
  std::size_t running_timers() const { return timers_.running(); }

  std::vector<std::string> log;
  std::string shown;
  std::optional<std::string> back;
  std::optional<std::string> forward;
  std::vector<std::string> notes;
  BarModel bar;                         // as last drawn
  std::optional<WindowQuestion> asked;  // the last question asked
  DownloadPort::Restart restart_as = DownloadPort::Restart::afresh;
  bool loading = false;
  bool has_page = true;
  std::function<void()> closed;  // what the backend does once the window has closed

 private:
  FakeTimers timers_;
  std::deque<std::function<void(bool)>> scripts_;
  std::function<void(bool)> answer_;
};

}  // namespace shell
