/*
 * Settles permission requests from the web app's own origin. A request is answered at once when
 * the origin may not ask or a decision is already held; otherwise it waits in a question shown
 * through the port. The question ends either in answered(), which records the decision and hands
 * it to the keeper, or by navigation or destruction, which answer false and record nothing.
 * Answers are callbacks that may call back into the policy, so questions are taken out of the
 * shared list before their answers run.
 */
#include "shell/permission_policy.hpp"

#include <algorithm>
#include <array>

namespace shell {

namespace {

struct KindRow {
  PermissionKind kind;
  std::string_view name;
  std::string_view wants;
};

// A new PermissionKind needs a row here, because row_of dereferences its search result directly.
// The names are also what permission_kind_named matches, exactly and with case.
constexpr std::array<KindRow, 5> kKinds = {{
    {PermissionKind::notifications, "notifications", "send notifications"},
    {PermissionKind::camera_microphone, "camera-microphone", "use your camera and microphone"},
    {PermissionKind::screen_sharing, "screen-sharing", "share your screen"},
    {PermissionKind::location, "location", "know your location"},
    {PermissionKind::clipboard_read, "clipboard-read", "see what you copied"},
}};

const KindRow& row_of(PermissionKind kind) {
  return *std::ranges::find(kKinds, kind, &KindRow::kind);
}

}  // namespace

std::string_view permission_kind_name(PermissionKind kind) {
  return row_of(kind).name;
}

std::optional<PermissionKind> permission_kind_named(std::string_view name) {
  auto found = std::ranges::find(kKinds, name, &KindRow::name);
  if (found == kKinds.end()) return std::nullopt;
  return found->kind;
}

// For location, the text is the origin followed by " wants to know your location".
std::string permission_question(std::string_view origin, PermissionKind kind) {
  std::string text(origin);
  text += " wants to ";
  text += row_of(kind).wants;
  return text;
}

std::optional<Decision> PermissionDecisions::find(const std::string& origin,
                                                  PermissionKind kind) const {
  auto found = entries_.find({origin, kind});
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

void PermissionDecisions::set(const std::string& origin, PermissionKind kind, Decision decision) {
  entries_[{origin, kind}] = decision;
}

PermissionPolicy::PermissionPolicy(std::string web_app_origin, PermissionDecisions decisions,
                                   PermissionPort& port, DecisionKeeper& keeper)
    : web_app_origin_(std::move(web_app_origin)),
      decisions_(std::move(decisions)),
      port_(port),
      keeper_(keeper) {}

// A window that goes with questions on screen answers them as a navigation would: the
// engine's requests are settled, never dropped.
PermissionPolicy::~PermissionPolicy() {
  // Unlike navigated(), this does not withdraw the questions through the port.
  auto questions = std::move(questions_);
  for (auto& question : questions)
    for (auto& answer : question.waiting) answer(false);
}

bool PermissionPolicy::may_ask(const PermissionRequest& request) const {
  // An empty origin is an opaque one (a sandboxed frame, a data: document): never the app's.
  if (web_app_origin_.empty() || request.origin != web_app_origin_) return false;
  // A frame of the app's origin counts only inside the web app itself, never inside a
  // foreign page that framed it.
  return request.top_origin == web_app_origin_;
}

void PermissionPolicy::request(const PermissionRequest& request, Answer answer) {
  if (!may_ask(request)) return answer(false);
  if (auto known = decisions_.find(request.origin, request.kind))
    return answer(*known == Decision::allow);
  auto same = std::ranges::find_if(questions_, [&](const Question& question) {
    return question.origin == request.origin && question.kind == request.kind;
  });
  // Two camera requests in a row put up one question, and both answers wait on it.
  if (same != questions_.end()) {
    same->waiting.push_back(std::move(answer));
    return;
  }
  Question question{next_id_++, request.origin, request.kind, {}};
  question.waiting.push_back(std::move(answer));
  // The id and text are taken before the question is moved into the list, and it is listed before
  // it is shown, so an answer given during show_question already finds it.
  const std::uint64_t id = question.id;
  const std::string text = permission_question(request.origin, request.kind);
  questions_.push_back(std::move(question));
  port_.show_question(id, text);
}

void PermissionPolicy::answered(std::uint64_t id, bool allowed) {
  auto found = std::ranges::find(questions_, id, &Question::id);
  // An id already answered or withdrawn matches nothing, so a late or repeated reply changes no
  // decision.
  if (found == questions_.end()) return;
  Question question = std::move(*found);
  questions_.erase(found);
  decisions_.set(question.origin, question.kind, allowed ? Decision::allow : Decision::deny);
  keeper_.keep(decisions_);
  port_.withdraw_question(id);
  // Last: an answer may ask again at once, and must find the decision made.
  for (auto& answer : question.waiting) answer(allowed);
}

void PermissionPolicy::navigated() {
  auto questions = std::move(questions_);
  questions_.clear();
  // All are withdrawn before the first answer runs: an answer may ask again, and the new question
  // must stay on screen.
  for (auto& question : questions) port_.withdraw_question(question.id);
  for (auto& question : questions)
    for (auto& answer : question.waiting) answer(false);
}

void PermissionPolicy::forget_all() {
  // Questions on screen stay open, and answering one records a decision again.
  decisions_.clear();
  keeper_.keep(decisions_);
}

}  // namespace shell
