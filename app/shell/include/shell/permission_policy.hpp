#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/unique_function.hpp"

namespace shell {

// What a page may ask of the desktop beyond what every page gets.
enum class PermissionKind {
  notifications,
  camera_microphone,
  screen_sharing,
  location,
  clipboard_read
};

// The kind's name in the decisions file ("notifications", "camera-microphone", ...), and back.
std::string_view permission_kind_name(PermissionKind kind);
std::optional<PermissionKind> permission_kind_named(std::string_view name);

// The question as the user reads it: "<origin> wants to send notifications".
std::string permission_question(std::string_view origin, PermissionKind kind);
inline constexpr std::string_view kAllowLabel = "Allow";
inline constexpr std::string_view kDontAllowLabel = "Don't Allow";

// Which frame asks, as far as the engine tells it.
enum class AskingFrame { main, sub, unknown };

// One request from a page, in neutral terms. `origin` is the asking document's origin
// (scheme://host[:port]); `top_origin` the main frame's committed origin.
struct PermissionRequest {
  PermissionKind kind = PermissionKind::notifications;
  std::string origin;
  std::string top_origin;
  AskingFrame frame = AskingFrame::main;
};

// What the user decided for one origin and kind.
enum class Decision { allow, deny };

// The decisions kept for every origin and kind, in memory.
class PermissionDecisions {
 public:
  using Key = std::pair<std::string, PermissionKind>;
  std::optional<Decision> find(const std::string& origin, PermissionKind kind) const;
  void set(const std::string& origin, PermissionKind kind, Decision decision);
  void clear() { entries_.clear(); }
  const std::map<Key, Decision>& entries() const { return entries_; }
  bool operator==(const PermissionDecisions&) const = default;

 private:
  std::map<Key, Decision> entries_;
};

// Where a window's questions are shown: a row of its bar each, never blocking the page.
class PermissionPort {
 public:
  virtual ~PermissionPort() = default;
  virtual void show_question(std::uint64_t id, const std::string& text) = 0;
  virtual void withdraw_question(std::uint64_t id) = 0;
};

// Keeps the decisions somewhere that outlives the program (the decisions file).
class DecisionKeeper {
 public:
  virtual ~DecisionKeeper() = default;
  virtual void keep(const PermissionDecisions& decisions) = 0;
};

// Who may ask for what, and what is asked. One per window; every backend turns its engine's
// permission requests into `request` and carries out the answer it is handed.
//
// - Only the web app's origin may ask, in its main frame or a frame of its own origin whose
//   top document is the web app too. Any other origin, a frame inside a foreign page, the
//   packaged sign-in page and every foreign page are refused without a question.
// - A remembered decision answers at once. Otherwise the user is asked; their answer is
//   remembered for the origin and kind.
// - A question waits for the user and holds nothing else up: the page goes on. Two requests
//   of the same kind while one question is on screen share it.
// - A navigation of the main frame answers every question still on screen "Don't Allow" for
//   that request only: nothing is remembered, and the next request asks again.
class PermissionPolicy {
 public:
  using Answer = UniqueFunction<void(bool allowed)>;

  PermissionPolicy(std::string web_app_origin, PermissionDecisions decisions, PermissionPort& port,
                   DecisionKeeper& keeper);
  ~PermissionPolicy();
  PermissionPolicy(const PermissionPolicy&) = delete;
  PermissionPolicy& operator=(const PermissionPolicy&) = delete;

  // Whether the origin and frame may ask at all.
  bool may_ask(const PermissionRequest& request) const;
  void request(const PermissionRequest& request, Answer answer);
  // The user's answer to the question `id`; an id no longer on screen is ignored.
  void answered(std::uint64_t id, bool allowed);
  // The main frame moved on (a new document committed).
  void navigated();
  // Signing out forgets every decision.
  void forget_all();
  const PermissionDecisions& decisions() const { return decisions_; }

 private:
  struct Question {
    std::uint64_t id = 0;
    std::string origin;
    PermissionKind kind = PermissionKind::notifications;
    std::vector<Answer> waiting;
  };

  std::string web_app_origin_;
  PermissionDecisions decisions_;
  PermissionPort& port_;
  DecisionKeeper& keeper_;
  std::vector<Question> questions_;
  std::uint64_t next_id_ = 1;
};

}  // namespace shell
