/*
 * Wraps a callback so that each command gets one reply at most, and an error if its responder is
 * destroyed or overwritten unanswered. Every path goes through settle(), which empties the
 * callback first.
 */
#include "shell/invocation.hpp"

namespace shell {

Responder::Responder(Responder&& other) noexcept : settle_(std::move(other.settle_)) {
  // A moved-from callable need not test empty; without this the source's destructor could still
  // try to answer.
  other.settle_ = nullptr;
}

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    if (settle_)
      settle(std::unexpected(std::string("the command was replaced before it answered")));
    settle_ = std::move(other.settle_);
    other.settle_ = nullptr;
  }
  return *this;
}

Responder::~Responder() {
  if (settle_) settle(std::unexpected(std::string("the command ended without an answer")));
}

void Responder::resolve(const Json& value) {
  settle(value.dump());
}

void Responder::resolve_json_text(std::string compact_json) {
  settle(std::move(compact_json));
}

void Responder::reject(std::string text) {
  settle(std::unexpected(std::move(text)));
}

void Responder::settle(Reply reply) {
  if (!settle_) return;  // already settled: a second answer is dropped
  // Moved to a local first, so a second answer made during the call finds nothing to settle.
  auto settle = std::move(settle_);
  settle_ = nullptr;
  settle(std::move(reply));
}

}  // namespace shell
