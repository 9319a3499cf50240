/*
 * Decides whether a requested dialog is shown, keeping one open at a time. Each dialog shown must
 * be followed by closed(), since open_ turns down the next one until then.
 */
#include "shell/dialog_policy.hpp"

#include <algorithm>

namespace shell {

void DialogPolicy::page_loaded() {
  // A dialog still up belongs to the document that asked; its close is still reported.
  shown_ = 0;
  stopped_ = false;
  print_allowed_from_.reset();
  print_wait_ = kFirstPrintWait;
}

DialogDecision DialogPolicy::asked(const DialogRequest& request, Clock::time_point now) {
  DialogDecision decision;
  decision.heading = request.origin.empty() ? std::string() : request.origin + " says";
  if (!request.scripted) {
    decision.show = !open_;
    open_ = open_ || decision.show;
    return decision;
  }
  if (open_ || stopped_) return decision;
  if (request.kind == DialogKind::print && print_allowed_from_ && now < *print_allowed_from_)
    return decision;
  decision.show = true;
  // shown_ counts the page's scripted dialogs before this one; were kDialogsBeforeOffer 2, the
  // third would be the first to carry the offer.
  decision.offer_to_stop = shown_ >= kDialogsBeforeOffer;
  ++shown_;
  open_ = true;
  return decision;
}

void DialogPolicy::closed(const DialogRequest& request, bool stop_more, Clock::time_point now) {
  open_ = false;
  if (!request.scripted) return;
  if (stop_more) stopped_ = true;
  if (request.kind != DialogKind::print) return;
  // Timed from the close, so a print dialog left open does not use up the wait.
  print_allowed_from_ = now + print_wait_;
  print_wait_ = std::min<std::chrono::seconds>(print_wait_ * 2, kLongestPrintWait);
}

}  // namespace shell
