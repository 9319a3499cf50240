#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace quorvel {

// The outcome of a call begun early on a worker, for the page's call that comes later to
// take: its result once it ran, or word that it never will (the worker pool frees what it
// has not started when the application ends), so a taker never waits for ever.
template <typename Result>
class EarlyOutcome {
 public:
  // From the worker: the call's result; nothing when it was freed without running.
  void finish(std::optional<Result> outcome) {
    {
      std::lock_guard lock(mutex_);
      if (outcome) {
        result_ = std::move(outcome);
      } else {
        unstarted_ = true;
      }
    }
    settled_.notify_all();
  }

  // Waits for the call; its result, or nothing when it never ran.
  std::optional<Result> wait() {
    std::unique_lock lock(mutex_);
    settled_.wait(lock, [this] { return result_.has_value() || unstarted_; });
    return result_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable settled_;
  std::optional<Result> result_;
  bool unstarted_ = false;
};

// Holds a call for the worker: run() settles the outcome; freed unrun, the holder says so.
template <typename Result>
class EarlyCall {
 public:
  explicit EarlyCall(std::shared_ptr<EarlyOutcome<Result>> outcome)
      : outcome_(std::move(outcome)) {}
  EarlyCall(const EarlyCall&) = delete;
  EarlyCall& operator=(const EarlyCall&) = delete;
  ~EarlyCall() {
    if (!ran_) outcome_->finish(std::nullopt);
  }
  // Runs `call` and settles the outcome with what it returns.
  template <typename Call>
  void run(Call&& call) {
    ran_ = true;
    outcome_->finish(std::forward<Call>(call)());
  }

 private:
  std::shared_ptr<EarlyOutcome<Result>> outcome_;
  bool ran_ = false;
};

}  // namespace quorvel
