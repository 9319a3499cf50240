#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

namespace shell {

// Timers on a clock that stands still until advanced, for the fake backend's views and
// windows: they fire only then, in the order they fall due.
class FakeTimers {
 public:
  using Clock = std::chrono::steady_clock;
  using Id = std::uint64_t;  // 0 is never an id

  Id start(std::chrono::milliseconds delay, std::function<void()> fire);
  void cancel(Id id) { timers_.erase(id); }
  // Moves the clock on by `by`, firing every timer that falls due on the way.
  void advance(std::chrono::milliseconds by);
  std::size_t running() const { return timers_.size(); }
  Clock::time_point now() const { return now_; }

 private:
  struct Pending {
    Clock::time_point due;
    std::function<void()> fire;
  };
  Clock::time_point now_{};
  Id next_id_ = 1;
  std::map<Id, Pending> timers_;
};

}  // namespace shell
