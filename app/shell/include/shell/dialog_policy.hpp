#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace shell {

// The dialogs a page's script opens over the window.
enum class DialogKind { alert, confirm, prompt, print };

struct DialogRequest {
  DialogKind kind = DialogKind::alert;
  // The origin of the frame whose script asks ("https://widget.example"): a frame's dialog
  // names the frame, never the web app it sits in. Empty when the engine does not say.
  std::string origin;
  // False for the user's own print (a key, a menu), which is always shown and never counted.
  bool scripted = true;
};

struct DialogDecision {
  // False: the dialog is not shown and the page is answered at once as if it had been
  // dismissed (an alert's OK, a confirm's false, a prompt's null, no print).
  bool show = false;
  // What the dialog is headed with: "<origin> says", or empty when the origin is unknown.
  std::string heading;
  // The dialog offers "Don't allow more dialogs from this page".
  bool offer_to_stop = false;
};

// Which of a page's dialogs the window shows, the same on every backend, so that a page (or a
// frame in it) that keeps asking cannot lock the user out of the window:
// - one dialog at a time: a page asking while one of its dialogs is up is answered at once;
// - a scripted print waits after the last one was dismissed: kFirstPrintWait, then twice
//   as long after each further dismissal, up to kLongestPrintWait; a print asked for
//   within the wait is answered at once, unshown;
// - from the dialog after the kDialogsBeforeOffer-th of one page load on, each offers
//   "Don't allow more dialogs from this page"; chosen, the page's dialogs are answered at
//   once, unshown, until the next page load.
// A new page load starts everything afresh. Times are given by the caller (the backend's
// clock, a test's own). Main thread only.
class DialogPolicy {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kDialogsBeforeOffer = 3;
  static constexpr std::chrono::seconds kFirstPrintWait{2};
  static constexpr std::chrono::seconds kLongestPrintWait{60};

  // A new document committed in the main frame.
  void page_loaded();
  // The page asks for a dialog at `now`. A shown dialog must be reported closed.
  DialogDecision asked(const DialogRequest& request, Clock::time_point now);
  // The dialog a decision showed was closed at `now`; `stop_more`: the user chose "Don't
  // allow more dialogs from this page".
  void closed(const DialogRequest& request, bool stop_more, Clock::time_point now);

 private:
  int shown_ = 0;  // the page load's scripted dialogs shown so far
  bool open_ = false;
  bool stopped_ = false;
  std::optional<Clock::time_point> print_allowed_from_;
  std::chrono::seconds print_wait_ = kFirstPrintWait;
};

}  // namespace shell
