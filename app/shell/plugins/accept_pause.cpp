/*
 * Spaces out accept attempts after failures in a row.
 */
#include "plugins/accept_pause.hpp"

#include <algorithm>

namespace shell {

bool AcceptPause::accepting(Clock::time_point now) {
  if (resume_ && now >= *resume_) resume_.reset();
  return !resume_;
}

void AcceptPause::failed(Clock::time_point now) {
  // From zero the clamp gives 50 ms, then 100, 200, 400, 800, 1000.
  pause_ = std::clamp(pause_ * 2, kFirst, kMost);
  resume_ = now + pause_;
}

void AcceptPause::succeeded() {
  pause_ = {};
  resume_.reset();
}

}  // namespace shell
