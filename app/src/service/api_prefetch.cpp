/*
 * Runs one api_fetch ahead of time and hands its result to at most one claimer. The flags in
 * State, guarded by its mutex, decide who may start or claim; the result travels separately
 * through the EarlyOutcome that the worker and the claim share.
 */
#include "service/api_prefetch.hpp"

#include <algorithm>
#include <mutex>

#include "service/api.hpp"
#include "service/early_outcome.hpp"
#include "shell/start_trace.hpp"

namespace quorvel {

bool same_json(const shell::Json& a, const shell::Json& b) {
  if (a.is_object() && b.is_object()) {
    if (a.size() != b.size()) return false;
    // With equal sizes and unique names, finding each member of one object in the other is enough.
    return std::ranges::all_of(a.items(), [&b](const auto& member) {
      auto other = b.find(member.key());
      return other != b.end() && same_json(member.value(), *other);
    });
  }
  if (a.is_array() && b.is_array()) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), same_json);
  }
  return a == b;
}

struct ApiPrefetch::State {
  std::mutex mutex;
  std::optional<shell::Json> started;
  bool claimed = false;
  bool dropped = false;  // by the page's calls: no claim takes it
  std::shared_ptr<EarlyOutcome<Result>> outcome = std::make_shared<EarlyOutcome<Result>>();
};

namespace {

// The call as the worker holds it.
class Fetch {
 public:
  Fetch(const ApiPrefetch::State& state, shell::Json args, http::Settings settings)
      : call_(state.outcome), args_(std::move(args)), settings_(std::move(settings)) {}
  void run() {
    call_.run([this] {
      shell::trace_start("early " + args_.value("path", std::string()) + " begun");
      // Wrapped under "args" so that it passes through the same decoding as a call from the page.
      auto answer = api_fetch(shell::Json{{"args", args_}}, settings_);
      shell::trace_start("early " + args_.value("path", std::string()) + " answered");
      return answer;
    });
  }

 private:
  EarlyCall<ApiPrefetch::Result> call_;
  shell::Json args_;
  http::Settings settings_;
};

}  // namespace

ApiPrefetch::ApiPrefetch() : state_(std::make_shared<State>()) {}

void ApiPrefetch::start(shell::Json args, http::Settings settings, const Spawn& spawn) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->started || state_->claimed || state_->dropped) return;
    // Copied before the move below, since claim() compares against it; being set also blocks a
    // second start.
    state_->started = args;
  }
  // std::function needs a copyable task and Fetch is not one, hence the shared pointer. If the
  // last copy goes unrun, EarlyCall's destructor releases the waiter.
  auto fetch = std::make_shared<Fetch>(*state_, std::move(args), std::move(settings));
  spawn([fetch] { fetch->run(); });
}

void ApiPrefetch::drop() {
  std::lock_guard lock(state_->mutex);
  if (!state_->claimed) state_->dropped = true;
}

std::optional<ApiPrefetch::Claim> ApiPrefetch::claim(const shell::Json& asked) {
  std::lock_guard lock(state_->mutex);
  if (state_->claimed) return std::nullopt;
  // Set before the comparison, so a first call with other arguments also uses up the claim.
  state_->claimed = true;
  if (!state_->started || state_->dropped || !same_json(*state_->started, asked))
    return std::nullopt;
  return Claim(state_);
}

std::optional<ApiPrefetch::Result> ApiPrefetch::Claim::get() const {
  // Waits without State's mutex, so drop() and claim() are not held up.
  return state_->outcome->wait();
}

}  // namespace quorvel
