#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace shell {

// What one web-view window of a backend does at its WindowController's request: the only
// surface through which the neutral layer acts on an engine. Every call comes on the main
// thread, and none of them may call back into the controller before it returns (answers and
// timers come later, from the loop).
class WindowPort {
 public:
  using Clock = std::chrono::steady_clock;
  using TimerId = std::uint64_t;  // 0 is never an id

  virtual ~WindowPort() = default;

  // Whether `url` is an address the web view can be asked to load at all.
  virtual bool can_load(const std::string& url) const = 0;
  // Loads `url` in the main frame (the policy already knows of it).
  virtual void load(const std::string& url) = 0;
  // The engine's own reload of the page shown, which keeps its history entry.
  virtual void reload() = 0;
  // The address the web view shows (empty before any); the one asked for while an embedder's
  // load is still provisional.
  virtual std::string address() const = 0;
  // Shows `document` in place of the page at `url`, under that address, so that reloading
  // loads the address again; the history gains no entry.
  virtual void show_document(const std::string& url, const std::string& document) = 0;
  virtual bool is_loading() const = 0;
  // The address of the history entry `steps` away (-1 back, +1 forward), if there is one; and
  // going there.
  virtual std::optional<std::string> history_address(int steps) const = 0;
  virtual void go_in_history(int steps) = 0;
  // Runs `script` in the main frame, in the script world named `world` (empty: the page's
  // own), and hands `answered` whether it evaluated to the boolean true. Never called once
  // the window is gone.
  virtual void run_script(const std::string& world, const std::string& script,
                          std::function<void(bool)> answered) = 0;

  // Offers "Wait" and "Reload" for a page that does not answer, attached to the window and
  // blocking nothing; or takes the offer away.
  virtual void offer_hang_choice(bool shown) = 0;
  // Ends the page's web process; the engine then reports that end as deliberate.
  virtual void end_web_process() = 0;
  // Brings the web view, kept out of sight while its first page started, into the window.
  virtual void reveal() = 0;

  virtual bool downloads_running() const = 0;
  // Asks the user whether to keep the running downloads (and the window) or cancel them and
  // close; the answer comes to WindowController::downloads_answered. Blocks nothing.
  virtual void ask_about_downloads() = 0;
  virtual void cancel_downloads() = 0;
  // Lets the page answer its beforeunload (WindowController::page_asks_user, page_allowed,
  // page_kept); false when there is no page to ask (no web process that answers).
  virtual bool ask_page() = 0;
  // Closes the window for good, without asking anything more. May destroy the window's
  // objects, the controller among them, once the loop is back.
  virtual void close_now() = 0;
  // The user kept the window open; a Quit waiting for it is over.
  virtual void kept_open() = 0;

  // Calls `fire` once, on the main thread, after `delay`, unless cancelled first.
  virtual TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
  virtual void cancel_timer(TimerId id) = 0;
  virtual Clock::time_point now() const = 0;
};

}  // namespace shell
