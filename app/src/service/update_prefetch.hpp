#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "service/http_client.hpp"
#include "shell/json.hpp"

namespace quorvel {

// The arguments of one update check, as the page sends them.
struct UpdateArguments {
  std::string api_url;
  std::string platform;
  std::string current;
  bool operator==(const UpdateArguments&) const = default;
};

// The update check that the sign-in page makes first at every start, begun as the program
// starts instead of when the page, once loaded, gets to ask for it: the page then has its
// answer at once. The answer is the one the same call made at that moment gets, texts and
// failures included, and it answers one call only: the page's first check_update, when that
// asks with the same arguments. Any other call, and every call when the early one was never
// made, runs as usual. One request, so the service sees what it would have seen.
class UpdatePrefetch {
 public:
  using Result = std::expected<shell::Json, std::string>;
  // Runs a task on a worker: the application's pool, whose end stops `settings.cancel`.
  using Spawn = std::function<void(std::function<void()>)>;

  // Told the answer on the worker before any claim can have it; the work it returns (if
  // any) runs on that worker once the answer is given.
  using Answered = std::function<std::function<void()>(const Result&)>;

  UpdatePrefetch();
  // Begins the check; a second call does nothing.
  void start(UpdateArguments arguments, http::Settings settings, const Spawn& spawn,
             Answered answered = {});
  // For the first check_update call: when it asks with the arguments of the check begun at
  // start, its result, waited for; otherwise nothing, and the caller makes its own call.
  // A check that the worker pool dropped unstarted (the application ending) also leaves
  // the call to the caller, whose own call then gives up as every call does at the end.
  std::optional<Result> claim(const UpdateArguments& asked);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quorvel
