#pragma once

#include <atomic>
#include <memory>
#include <utility>

namespace shell {

// Asks long work on other threads to give up: the owner stops a StopSource, the work polls
// a StopToken taken from it. Copies of either share one flag. A plain atomic flag because
// Apple's C++ library has no std::stop_token; nothing here needs its callbacks.
class StopToken {
 public:
  // A token that is never stopped.
  StopToken() = default;
  bool stop_requested() const noexcept {
    return flag_ != nullptr && flag_->load(std::memory_order_acquire);
  }
  // False for a token of no source, which work need not watch.
  bool stop_possible() const noexcept { return flag_ != nullptr; }

 private:
  friend class StopSource;
  explicit StopToken(std::shared_ptr<const std::atomic<bool>> flag) : flag_(std::move(flag)) {}
  std::shared_ptr<const std::atomic<bool>> flag_;
};

class StopSource {
 public:
  StopSource() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
  StopToken get_token() const { return StopToken(flag_); }
  // True for the call that stopped it, false when it was stopped already.
  // A source moved from has no flag left to stop.
  bool request_stop() noexcept {
    return flag_ != nullptr && !flag_->exchange(true, std::memory_order_acq_rel);
  }
  bool stop_requested() const noexcept {
    return flag_ != nullptr && flag_->load(std::memory_order_acquire);
  }

 private:
  std::shared_ptr<std::atomic<bool>> flag_;
};

}  // namespace shell
