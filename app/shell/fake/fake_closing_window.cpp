#include "shell/fake_closing_window.hpp"

#include <algorithm>

namespace shell {

ClosingWindow::TimerId FakeClosingWindow::start_timer(std::chrono::milliseconds delay,
                                                      std::function<void()> fire) {
  TimerId id = next_id_++;
  timers_.emplace(id, Pending{now_ + delay, std::move(fire)});
  return id;
}

void FakeClosingWindow::advance(std::chrono::milliseconds by) {
  const auto until = now_ + by;
  for (;;) {
    auto due = std::min_element(timers_.begin(), timers_.end(), [](const auto& a, const auto& b) {
      return a.second.due < b.second.due || (a.second.due == b.second.due && a.first < b.first);
    });
    if (due == timers_.end() || due->second.due > until) break;
    now_ = due->second.due;
    auto fire = std::move(due->second.fire);
    timers_.erase(due);
    fire();
  }
  now_ = until;
}

}  // namespace shell
