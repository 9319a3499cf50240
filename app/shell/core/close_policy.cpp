#include "shell/close_policy.hpp"

namespace shell {

ClosePolicy::~ClosePolicy() {
  stop_timer();
}

void ClosePolicy::requested() {
  if (step_ == Step::asking_downloads || step_ == Step::waiting_for_page) return;
  stop_timer();
  if (window_.downloads_running()) {
    step_ = Step::asking_downloads;
    window_.ask_about_downloads();
    return;
  }
  ask_page();
}

void ClosePolicy::downloads_answered(bool keep) {
  if (step_ != Step::asking_downloads) return;
  if (keep) {
    step_ = Step::idle;
    window_.kept_open();
    return;
  }
  window_.cancel_downloads();
  ask_page();
}

void ClosePolicy::page_asks_user() {
  if (step_ != Step::waiting_for_page) return;
  stop_timer();
  step_ = Step::page_question;
}

// The engine also says so when a page's own script closes its window, which the program's
// window never obeys: only an answer to a request counts.
bool ClosePolicy::page_allowed() {
  if (step_ != Step::waiting_for_page && step_ != Step::page_question) return false;
  close();
  return true;
}

void ClosePolicy::ask_page() {
  step_ = Step::waiting_for_page;
  if (!window_.ask_page()) return close();
  deadline_ = window_.start_timer(kPageDeadline, [this] {
    deadline_ = 0;
    close();
  });
}

void ClosePolicy::close() {
  stop_timer();
  step_ = Step::idle;
  window_.close_now();  // may destroy this policy's owner: nothing may follow
}

void ClosePolicy::stop_timer() {
  if (deadline_ != 0) window_.cancel_timer(deadline_);
  deadline_ = 0;
}

}  // namespace shell
