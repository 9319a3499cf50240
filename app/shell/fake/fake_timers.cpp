#include "shell/fake_timers.hpp"

#include <algorithm>

namespace shell {

FakeTimers::Id FakeTimers::start(std::chrono::milliseconds delay, std::function<void()> fire) {
  Id id = next_id_++;
  timers_.emplace(id, Pending{now_ + delay, std::move(fire)});
  return id;
}

void FakeTimers::advance(std::chrono::milliseconds by) {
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
