#include "shell/view_recovery.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace shell {

namespace {

constexpr std::array<std::chrono::seconds, 4> kDelays{
    std::chrono::seconds(2), std::chrono::seconds(5), std::chrono::seconds(10),
    std::chrono::seconds(30)};

bool is_web_page(std::string_view url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

}  // namespace

std::chrono::seconds RetrySchedule::next() {
  if (attempt_ < kDelays.size()) return kDelays[attempt_++];
  return kDelays.back();
}

void ViewRecovery::Timer::start(std::chrono::milliseconds delay, std::function<void()> fire) {
  cancel();
  id_ = view_.start_timer(delay, [this, fire = std::move(fire)] {
    id_ = 0;
    fire();
  });
}

void ViewRecovery::Timer::cancel() {
  if (id_ != 0) view_.cancel_timer(std::exchange(id_, 0));
}

ViewRecovery::ViewRecovery(RecoveredView& view, RecoveryPages pages, std::string start_url,
                           std::chrono::milliseconds hold)
    : view_(view),
      pages_(std::move(pages)),
      address_(std::move(start_url)),
      retry_timer_(view),
      hang_timer_(view),
      hold_(hold),
      held_(hold.count() > 0),
      hold_timer_(view),
      probe_timer_(view) {}

ViewRecovery::~ViewRecovery() = default;

void ViewRecovery::load_started() {
  if (!held_) return;
  // The first page's own start; any later one replaces that page.
  if (std::exchange(first_load_started_, true)) reveal();
}

void ViewRecovery::reveal() {
  if (!std::exchange(held_, false)) return;
  hold_timer_.cancel();
  view_.reveal();
}

void ViewRecovery::committed(const std::string& url) {
  if (held_ && !hold_timer_.running()) hold_timer_.start(hold_, [this] { reveal(); });
  address_ = url;
  shown_ = std::exchange(requested_, OwnPage::none);
  if (shown_ != OwnPage::none) return;
  // Some page loaded after all: nothing is left to retry.
  retry_timer_.cancel();
  schedule_.reset();
}

bool ViewRecovery::load_failed(const std::string& url, std::optional<LoadFailure> reason) {
  // A page of the program's that was still loading failed with it (another navigation
  // replaced it, say): the next commit is whatever replaced it, not that page.
  requested_ = OwnPage::none;
  if (reason) reveal();
  if (!reason || !is_web_page(url) || !pages_.unreachable) return false;
  show(OwnPage::unreachable, url, pages_.unreachable(*reason));
  arm_retry();
  return true;
}

void ViewRecovery::network_returned() {
  if (shown_ == OwnPage::unreachable) retry();
}

void ViewRecovery::web_process_ended(bool deliberate) {
  reveal();
  // Whatever the offer was about has ended with the process.
  responsive_ = true;
  forget_probe();
  hang_timer_.cancel();
  withdraw_offer();
  if (deliberate) return;
  // A page of the program's still loading is gone with the process.
  requested_ = OwnPage::none;
  recover_from_crash();
}

void ViewRecovery::recover_from_crash() {
  auto now = view_.now();
  bool again = reloaded_after_crash_ && now - *reloaded_after_crash_ < kCrashWindow;
  if (!again) {
    reloaded_after_crash_ = now;
    view_.reload(fresh_address());
    return;
  }
  // Reloading brought the same end within a minute: the user decides when to try again.
  // The reload time stays, so that a page reloaded by hand and ending at once within that
  // minute shows this page again rather than starting a round of reloads.
  retry_timer_.cancel();
  if (pages_.stopped) show(OwnPage::stopped, address_, pages_.stopped());
}

void ViewRecovery::responsiveness_changed(bool responsive,
                                          std::chrono::milliseconds already_waited) {
  if (responsive) {
    responsive_ = true;
    answering_again();
    return;
  }
  if (!responsive_) return;
  const bool was_answering = answering();
  responsive_ = false;
  if (!was_answering) return;  // already waited for since a probe went unanswered
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(kHangThreshold) - already_waited;
  arm_hang_timer(left.count() > 0 ? left : std::chrono::milliseconds(0));
}

ViewRecovery::ProbeId ViewRecovery::input_given() {
  if (probe_on_its_way_ != 0) return 0;
  probe_on_its_way_ = ++last_probe_;
  probe_timer_.start(kProbeWait, [this] {
    const bool was_answering = answering();
    probe_late_ = true;
    if (was_answering) arm_hang_timer(kHangThreshold - kProbeWait);
  });
  return probe_on_its_way_;
}

void ViewRecovery::probe_answered(ProbeId probe) {
  if (probe == 0 || probe != probe_on_its_way_) return;
  const bool late = probe_late_;
  forget_probe();
  if (late) answering_again();
}

void ViewRecovery::answering_again() {
  if (!answering()) return;  // the other source still says it does not answer
  hang_timer_.cancel();
  withdraw_offer();
}

void ViewRecovery::forget_probe() {
  probe_on_its_way_ = 0;
  probe_late_ = false;
  probe_timer_.cancel();
}

void ViewRecovery::hang_answered(HangChoice choice) {
  withdraw_offer();
  if (choice == HangChoice::wait) {
    if (!answering()) arm_hang_timer(kHangThreshold);
    return;
  }
  hang_timer_.cancel();
  responsive_ = true;
  forget_probe();
  requested_ = OwnPage::none;
  view_.end_web_process();
  view_.reload(fresh_address());
}

void ViewRecovery::modal_dialog(bool open) {
  if (open) {
    ++modal_dialogs_;
    hang_timer_.cancel();
    withdraw_offer();
    return;
  }
  if (modal_dialogs_ == 0 || --modal_dialogs_ > 0) return;
  if (!answering()) arm_hang_timer(kHangThreshold);
}

void ViewRecovery::renew_addresses_with(std::function<std::string(const std::string&)> renew) {
  renew_ = std::move(renew);
}

std::string ViewRecovery::fresh_address() const {
  return renew_ ? renew_(address_) : address_;
}

void ViewRecovery::show(OwnPage page, const std::string& url, const std::string& document) {
  requested_ = page;
  view_.show_document(url, document);
}

void ViewRecovery::arm_retry() {
  retry_timer_.start(schedule_.next(), [this] {
    // A started attempt arms the next one when it fails (the page is shown again); while
    // another load still runs, the attempt waits for the next turn instead.
    if (!retry()) arm_retry();
  });
}

// One load at a time: while one runs (the page's own "Try again", for one) its outcome is
// awaited, and a failure shows the page again and arms the next attempt.
bool ViewRecovery::retry() {
  if (shown_ != OwnPage::unreachable || view_.is_loading()) return false;
  retry_timer_.cancel();
  view_.reload(address_);
  return true;
}

void ViewRecovery::withdraw_offer() {
  if (std::exchange(offered_, false)) view_.offer_hang_choice(false);
}

void ViewRecovery::arm_hang_timer(std::chrono::milliseconds delay) {
  if (modal_dialogs_ > 0) return;
  hang_timer_.start(delay, [this] {
    if (answering() || offered_ || modal_dialogs_ > 0) return;
    offered_ = true;
    view_.offer_hang_choice(true);
  });
}

}  // namespace shell
