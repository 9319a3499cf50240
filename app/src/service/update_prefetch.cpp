/*
 * Runs one update check ahead of time and lets one caller take its result. start records the
 * arguments and hands the work to the spawn function; claim compares its own arguments with those
 * and waits for the outcome both sides share.
 */
#include "service/update_prefetch.hpp"

#include <mutex>

#include "service/early_outcome.hpp"

#include "service/update.hpp"
#include "shell/start_trace.hpp"

namespace quorvel {

// The mutex guards started and claimed; the outcome is waited on without it.
struct UpdatePrefetch::State {
  std::mutex mutex;
  std::optional<UpdateArguments> started;
  bool claimed = false;
  std::shared_ptr<EarlyOutcome<Result>> outcome = std::make_shared<EarlyOutcome<Result>>();
};

namespace {

// The check as the worker holds it.
class Check {
 public:
  Check(const UpdatePrefetch::State& state, UpdateArguments arguments, http::Settings settings,
        UpdatePrefetch::Answered answered)
      : call_(state.outcome),
        arguments_(std::move(arguments)),
        settings_(std::move(settings)),
        answered_(std::move(answered)) {}
  void run() {
    std::function<void()> next;
    call_.run([this, &next] {
      shell::trace_start("early update check begun");
      auto answer =
          check_update(arguments_.api_url, arguments_.platform, arguments_.current, settings_);
      shell::trace_start("early update check answered");
      // What follows from the answer is settled before the page can have it, so the page's
      // next call finds it begun.
      if (answered_) next = answered_(answer);
      return answer;
    });
    // Runs only after call_.run has returned, so this follow-up work is not part of producing the
    // answer.
    if (next) next();
  }

 private:
  EarlyCall<UpdatePrefetch::Result> call_;
  UpdateArguments arguments_;
  http::Settings settings_;
  UpdatePrefetch::Answered answered_;
};

}  // namespace

UpdatePrefetch::UpdatePrefetch() : state_(std::make_shared<State>()) {}

void UpdatePrefetch::start(UpdateArguments arguments, http::Settings settings, const Spawn& spawn,
                           Answered answered) {
  {
    std::lock_guard lock(state_->mutex);
    // Only the first start counts; later ones spawn nothing and their arguments are dropped.
    if (state_->started) return;
    // Copied, because the arguments are moved into the check below while claim still needs them
    // for its comparison.
    state_->started = arguments;
  }
  auto check = std::make_shared<Check>(*state_, std::move(arguments), std::move(settings),
                                       std::move(answered));
  // The lambda shares ownership, so the check outlives this function.
  spawn([check] { check->run(); });
}

std::optional<UpdatePrefetch::Result> UpdatePrefetch::claim(const UpdateArguments& asked) {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->started || state_->claimed) return std::nullopt;
    // Set before the comparison, so a mismatch uses up the claim too: after a start for "1.0",
    // asking for "1.1" gets nothing, and so does a later request for "1.0".
    state_->claimed = true;
    if (*state_->started != asked) return std::nullopt;
  }
  // Waits after the lock is released, so a slow check does not block other calls to start or
  // claim.
  return state_->outcome->wait();
}

}  // namespace quorvel
