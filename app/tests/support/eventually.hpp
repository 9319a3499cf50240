#pragma once

#include <chrono>
#include <thread>

namespace quorvel::testing {

// How long a test waits for something another thread or process is sure to do soon: long
// enough for a loaded machine, short enough that a test whose event never comes fails with
// its reason instead of hanging until the run's own time limit.
inline constexpr std::chrono::seconds kEventBound{10};

// Checks `happened` every millisecond until it holds or `bound` has passed; whether it held.
// For an event that gives no signal of its own, such as a state another thread changes.
template <class Happened>
bool eventually(Happened happened, std::chrono::milliseconds bound = kEventBound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!happened()) {
    if (std::chrono::steady_clock::now() >= deadline) return static_cast<bool>(happened());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace quorvel::testing
