#pragma once

#include <chrono>
#include <optional>

namespace shell {

// accept() fails while the process has no descriptor (or the system no memory) left. The
// connection then stays queued and the listener stays readable, so a thread that watched it
// again at once would spin. It stops watching the listener for a pause instead, a little
// longer after every failure in a row, and watches it again at once after a success.
class AcceptPause {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kFirst{50};
  static constexpr std::chrono::milliseconds kMost{1000};

  // Whether the listener is to be watched at `now`: no pause, or its end has come.
  bool accepting(Clock::time_point now);
  // The end of the pause under way, for the thread's sleep; nothing when there is none.
  std::optional<Clock::time_point> resume() const { return resume_; }
  void failed(Clock::time_point now);
  void succeeded();

 private:
  std::chrono::milliseconds pause_{0};
  std::optional<Clock::time_point> resume_;
};

}  // namespace shell
