#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "shell/app_handle.hpp"
#include "shell/json.hpp"
#include "shell/unique_function.hpp"

namespace shell {

using Bytes = std::vector<std::uint8_t>;

// The argument object of a command, or the raw bytes a page may send instead.
using Payload = std::variant<Json, Bytes>;

// A settled invocation: compact JSON text to resolve with, or a text to reject with.
using Reply = std::expected<std::string, std::string>;

// Settles one invocation exactly once. A responder that is dropped unsettled rejects, so a
// page promise can never be left pending by a code path that forgot to answer.
class Responder {
 public:
  using Settle = UniqueFunction<void(Reply)>;

  Responder() = default;
  explicit Responder(Settle settle) : settle_(std::move(settle)) {}
  Responder(Responder&& other) noexcept;
  Responder& operator=(Responder&& other) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void resolve(const Json& value);
  void resolve_json_text(std::string compact_json);
  void reject(std::string text);
  bool settled() const { return !settle_; }

 private:
  void settle(Reply reply);
  Settle settle_;
};

// Where a page call came from, as the backend saw it.
struct Sender {
  std::string page_url;  // the committed address of the calling page
  bool main_frame = true;
};

struct Invocation {
  std::string command;
  Payload payload;
  AppHandle app;
  Responder responder;
};

// Returns true when the handler took the invocation (and so owns settling it).
using CommandHandler = std::function<bool(Invocation&)>;

}  // namespace shell
