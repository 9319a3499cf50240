#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "service/http_client.hpp"
#include "shell/json.hpp"

namespace quorvel {

// Whether two JSON values are the same value: object members compared by name, whatever
// their order.
bool same_json(const shell::Json& a, const shell::Json& b);

// One api_fetch call that the page is known to make next, begun before it asks: the page's
// call then finds it under way, or answered. The answer is the one the same call made at
// that moment gets, texts and failures included, and it answers one call only: the page's
// first api_fetch, when that asks with the same `args`. Any other call, and every call once
// the early one was dropped or never made, runs as usual. One request, so the service sees
// what it would have seen.
class ApiPrefetch {
 public:
  using Result = std::expected<shell::Json, std::string>;
  // Runs a task on a worker: the application's pool, whose end stops `settings.cancel`.
  using Spawn = std::function<void(std::function<void()>)>;
  struct State;

  // The first call's hold on the early one.
  class Claim {
   public:
    explicit Claim(std::shared_ptr<State> state) : state_(std::move(state)) {}
    // Its result, waited for; nothing when the worker pool dropped it unstarted (the
    // application ending), and the caller makes its own call.
    std::optional<Result> get() const;

   private:
    std::shared_ptr<State> state_;
  };

  ApiPrefetch();
  // Begins api_fetch with these `args` on a worker, unless a call has begun, a claim was
  // made or the early call was dropped: the page has asked, or will not use it.
  void start(shell::Json args, http::Settings settings, const Spawn& spawn);
  // The page's calls have changed what it will ask (a session saved or cleared), or the page
  // is gone before it asked: no claim gets the early call, and one not begun never begins.
  void drop();
  // For the first api_fetch call, taken in the order the page's calls arrive (drop() too):
  // when it asks with the `args` of the call begun, that call; otherwise nothing, and the
  // caller makes its own call. There is one claim: a later one always gets nothing.
  std::optional<Claim> claim(const shell::Json& asked);

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quorvel
