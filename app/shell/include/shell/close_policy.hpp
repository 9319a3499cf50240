#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace shell {

// What a backend's window does at the closing's request. Every call comes on the main
// thread, and none of them may call back into the policy before it returns.
class ClosingWindow {
 public:
  using TimerId = std::uint64_t;  // 0 is never an id

  virtual ~ClosingWindow() = default;
  virtual bool downloads_running() const = 0;
  // Asks the user whether to keep the running downloads (and the window) or cancel them and
  // close; the answer comes to ClosePolicy::downloads_answered. Blocks nothing.
  virtual void ask_about_downloads() = 0;
  virtual void cancel_downloads() = 0;
  // Lets the page answer its beforeunload; when it asks, the engine shows its own question.
  // False when there is no page to ask (no web process).
  virtual bool ask_page() = 0;
  // Closes the window for good, without asking anything more.
  virtual void close_now() = 0;
  // The user chose to keep the window open (the downloads running); a Quit waiting for this
  // window is over.
  virtual void kept_open() {}
  virtual TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
  virtual void cancel_timer(TimerId id) = 0;
};

// How a window closes, the same on every backend: the close button, the window manager, a
// key, or Quit for every window. Nothing the user has is lost on the way:
// - while downloads run, the user chooses: keep them (the window stays) or cancel them;
// - then the page answers its beforeunload; when it asks, the engine's own "leave this
//   page?" question decides, and staying keeps the window as it was;
// - a page that does not answer within kPageDeadline cannot keep the window open: it closes.
//   A page whose question is shown has answered: the user takes as long as they like.
// With nothing to ask the window closes as soon as the page has said so, a few milliseconds.
class ClosePolicy {
 public:
  static constexpr std::chrono::milliseconds kPageDeadline{3000};

  explicit ClosePolicy(ClosingWindow& window) : window_(window) {}
  ~ClosePolicy();
  ClosePolicy(const ClosePolicy&) = delete;
  ClosePolicy& operator=(const ClosePolicy&) = delete;

  // The user or the program asked the window to close. A request while the last one is still
  // being answered adds nothing; one after the page's question was shown asks again (the
  // user may have chosen to stay).
  void requested();
  // The user's answer to the downloads question.
  void downloads_answered(bool keep);
  // The engine shows the page's own question.
  void page_asks_user();
  // The page (or the user, through its question) lets the window close. False when nothing
  // was asked: a page closing its window by its own script is not obeyed.
  bool page_allowed();

 private:
  enum class Step { idle, asking_downloads, waiting_for_page, page_question };

  void ask_page();
  void close();
  void stop_timer();

  ClosingWindow& window_;
  Step step_ = Step::idle;
  ClosingWindow::TimerId deadline_ = 0;
};

}  // namespace shell
