#include "service/update_prefetch.hpp"

#include <condition_variable>
#include <mutex>

#include "service/update.hpp"
#include "shell/start_trace.hpp"

namespace quorvel {

struct UpdatePrefetch::State {
  std::mutex mutex;
  std::condition_variable settled;
  std::optional<UpdateArguments> started;
  bool claimed = false;
  bool dropped = false;
  std::optional<Result> result;

  void finish(std::optional<Result> outcome) {
    {
      std::lock_guard lock(mutex);
      if (outcome) {
        result = std::move(outcome);
      } else {
        dropped = true;
      }
    }
    settled.notify_all();
  }
};

namespace {

// The check as the worker holds it. Freed without having run (a pool that stops drops what
// it has not started), it tells a waiting claim so, which then does not wait for ever.
class Check {
 public:
  Check(std::shared_ptr<UpdatePrefetch::State> state, UpdateArguments arguments,
        http::Settings settings, UpdatePrefetch::Answered answered)
      : state_(std::move(state)),
        arguments_(std::move(arguments)),
        settings_(std::move(settings)),
        answered_(std::move(answered)) {}
  Check(const Check&) = delete;
  Check& operator=(const Check&) = delete;
  ~Check() {
    if (!ran_) state_->finish(std::nullopt);
  }
  void run() {
    ran_ = true;
    shell::trace_start("early update check begun");
    auto answer =
        check_update(arguments_.api_url, arguments_.platform, arguments_.current, settings_);
    shell::trace_start("early update check answered");
    // What follows from the answer is settled before the page can have it, so the page's
    // next call finds it begun.
    std::function<void()> next = answered_ ? answered_(answer) : nullptr;
    state_->finish(std::move(answer));
    if (next) next();
  }

 private:
  std::shared_ptr<UpdatePrefetch::State> state_;
  UpdateArguments arguments_;
  http::Settings settings_;
  UpdatePrefetch::Answered answered_;
  bool ran_ = false;
};

}  // namespace

UpdatePrefetch::UpdatePrefetch() : state_(std::make_shared<State>()) {}

void UpdatePrefetch::start(UpdateArguments arguments, http::Settings settings, const Spawn& spawn,
                           Answered answered) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->started) return;
    state_->started = arguments;
  }
  auto check = std::make_shared<Check>(state_, std::move(arguments), std::move(settings),
                                       std::move(answered));
  spawn([check] { check->run(); });
}

std::optional<UpdatePrefetch::Result> UpdatePrefetch::claim(const UpdateArguments& asked) {
  std::unique_lock lock(state_->mutex);
  if (!state_->started || state_->claimed) return std::nullopt;
  state_->claimed = true;
  if (*state_->started != asked) return std::nullopt;
  state_->settled.wait(lock, [this] { return state_->result.has_value() || state_->dropped; });
  if (state_->dropped) return std::nullopt;
  return std::move(*state_->result);
}

}  // namespace quorvel
