#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "shell/config.hpp"

namespace shell {

// Waits between attempts to load a page again: short at first, then every 30 s.
class RetrySchedule {
 public:
  std::chrono::seconds next();
  void reset() { attempt_ = 0; }

 private:
  std::size_t attempt_ = 0;
};

// What a backend's web view does at the recovery's request. Every call comes on the main
// thread, and none of them may call back into the recovery before it returns.
class RecoveredView {
 public:
  using Clock = std::chrono::steady_clock;
  using TimerId = std::uint64_t;  // 0 is never an id

  virtual ~RecoveredView() = default;
  // Loads `url` again as a reload would (a new web process if the last one is gone).
  virtual void reload(const std::string& url) = 0;
  // Shows `document` in place of the page at `url`, under that address, so that reloading
  // loads the address again; the history gains no entry.
  virtual void show_document(const std::string& url, const std::string& document) = 0;
  virtual bool is_loading() const = 0;
  // Offers "Wait" and "Reload" for a page that does not answer, attached to the window and
  // blocking nothing; or takes the offer away.
  virtual void offer_hang_choice(bool shown) = 0;
  // Ends the page's web process; the engine then reports that end as deliberate.
  virtual void end_web_process() = 0;
  // Brings the web view, kept out of sight while its first page started, into the window.
  virtual void reveal() = 0;
  // Calls `fire` once, on the main thread, after `delay`, unless cancelled first.
  virtual TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
  virtual void cancel_timer(TimerId id) = 0;
  virtual Clock::time_point now() const = 0;
};

// The program's own pages; a page left empty leaves the engine's own behaviour.
struct RecoveryPages {
  std::function<std::string(LoadFailure)> unreachable;
  std::function<std::string()> stopped;
};

enum class HangChoice { wait, reload };

// What a window does when its web page fails to load, when its web process ends unexpectedly
// and when that process stops answering. The same for every backend: each turns its engine's
// events into these calls and carries out what the recovery asks of its view.
//
// - A web page (http, https) that cannot be loaded is replaced by the unreachable page under
//   its address and loaded again by itself: on the retry schedule, and at once when the
//   network comes back, never while another load runs.
// - A web process that ends unexpectedly (crash, killed, out of memory) is answered by
//   reloading the last committed address. Ending again within a minute of that reload
//   shows the stopped page under that address instead, whose "Reload" loads it again: one
//   automatic reload a minute at most, never a loop.
// - A web process that has not answered for ten seconds gets the offer to wait or reload,
//   which goes away by itself once it answers. Waiting offers again after ten more seconds
//   without an answer; reloading ends that process and reloads. Not answering is what the
//   engine says of its process, and also the user's input that the process does not answer:
//   input sends a probe through the web process when none is on its way, and a probe left
//   unanswered counts from that input, as the engine's own verdict would.
// - A window asked to hold its first page keeps its web view out of sight until another load
//   starts, the first page has been committed for the time asked, or anything goes wrong
//   (a failed load, an ended process). A start that is expected to leave its first page at
//   once (a signed-in start goes on to the web app) so never draws that page only to replace
//   it; on a display without graphics acceleration that drawing would hold up the next
//   page's load. A start that stays on its first page shows it after that short time.
class ViewRecovery {
 public:
  static constexpr std::chrono::seconds kCrashWindow{60};
  static constexpr std::chrono::seconds kHangThreshold{10};
  // A probe unanswered this long means the process does not answer the user's input; the
  // engine's own verdict waits as long for an unanswered message.
  static constexpr std::chrono::seconds kProbeWait{3};

  // A probe of the web process, numbered from 1; 0 is none.
  using ProbeId = std::uint64_t;

  // `start_url`: what the window loads first, reloaded should its process end before any
  // page committed.
  // `hold`: how long the first page stays out of sight once committed (zero: not at all; the
  // backend then shows its view from the start).
  ViewRecovery(RecoveredView& view, RecoveryPages pages, std::string start_url,
               std::chrono::milliseconds hold = {});
  ~ViewRecovery();
  ViewRecovery(const ViewRecovery&) = delete;
  ViewRecovery& operator=(const ViewRecovery&) = delete;

  // A main-frame load began (the first page's own included).
  void load_started();
  // A main-frame load committed at `url`, a page of the program's own included.
  void committed(const std::string& url);
  // A main-frame load of `url` failed for `reason`; no reason for a load stopped or replaced
  // on purpose. True when the window shows its own page for it (the engine's is not wanted).
  bool load_failed(const std::string& url, std::optional<LoadFailure> reason);
  // The system reports the network available again after it was not.
  void network_returned();
  // The web process ended; `deliberate` when the view's end_web_process (or another request
  // of the program) ended it.
  void web_process_ended(bool deliberate);
  // The engine's verdict on its web process. `already_waited`: how long the process had left
  // a message unanswered when the engine said it does not answer.
  void responsiveness_changed(bool responsive, std::chrono::milliseconds already_waited = {});
  // The user gave the page input (pointer motion, a button, a key, a scroll). With no probe
  // on its way, answers a new probe's number: the backend sends something the web process
  // must answer (a round trip through it, as cheap as can be) and reports the answer with
  // probe_answered. 0 while one is on its way. Unanswered for kProbeWait, the process does
  // not answer, and the offer comes once the input has waited kHangThreshold; the probe's
  // late answer counts as the process answering again.
  ProbeId input_given();
  // The web process answered that probe (or failed it: either way it answered). Answers to
  // probes of an earlier process, or ones already forgotten, change nothing.
  void probe_answered(ProbeId probe);
  // The user's answer to the offer.
  void hang_answered(HangChoice choice);
  // A modal dialog of the program's (a print dialog) opened over the window, or closed. The
  // page is not answering while it waits for one; that is no hang, so no offer is made while
  // one is open, and the wait starts afresh once the last one has closed.
  void modal_dialog(bool open);
  // What to load when the last committed address is shown again after its process ended or
  // hung (an address that admitted one visit is not loaded again); unset, the address itself.
  void renew_addresses_with(std::function<std::string(const std::string&)> renew);

 private:
  enum class OwnPage { none, unreachable, stopped };

  class Timer {
   public:
    explicit Timer(RecoveredView& view) : view_(view) {}
    ~Timer() { cancel(); }
    void start(std::chrono::milliseconds delay, std::function<void()> fire);
    void cancel();
    bool running() const { return id_ != 0; }

   private:
    RecoveredView& view_;
    RecoveredView::TimerId id_ = 0;
  };

  void show(OwnPage page, const std::string& url, const std::string& document);
  void arm_retry();
  bool retry();
  void recover_from_crash();
  void withdraw_offer();
  void arm_hang_timer(std::chrono::milliseconds delay);
  // Neither the engine nor a late probe says the process does not answer.
  bool answering() const { return responsive_ && !probe_late_; }
  void answering_again();
  void forget_probe();
  void reveal();
  std::string fresh_address() const;

  RecoveredView& view_;
  RecoveryPages pages_;
  std::string address_;                // the last committed address
  OwnPage requested_ = OwnPage::none;  // the next commit is this page of the program's
  OwnPage shown_ = OwnPage::none;      // the program's page that is the current document
  RetrySchedule schedule_;
  Timer retry_timer_;
  std::optional<RecoveredView::Clock::time_point> reloaded_after_crash_;
  bool responsive_ = true;
  bool offered_ = false;
  int modal_dialogs_ = 0;
  std::function<std::string(const std::string&)> renew_;
  Timer hang_timer_;
  std::chrono::milliseconds hold_;
  bool held_;
  bool first_load_started_ = false;
  Timer hold_timer_;
  ProbeId last_probe_ = 0;
  ProbeId probe_on_its_way_ = 0;
  bool probe_late_ = false;  // the probe on its way has waited longer than kProbeWait
  Timer probe_timer_;
};

}  // namespace shell
