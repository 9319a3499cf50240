#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "shell/bar.hpp"
#include "shell/close_policy.hpp"
#include "shell/download_gate.hpp"
#include "shell/download_list.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/types.hpp"
#include "shell/view_recovery.hpp"
#include "shell/web_view_setup.hpp"
#include "shell/window_port.hpp"

namespace shell {

// Everything one web-view window decides, the same for every backend: where its pages may
// take it (NavigationPolicy), what it does when the engine fails (ViewRecovery), how it
// closes (ClosePolicy), its downloads (DownloadList) and what its bar shows (WindowBar). A
// backend makes one per window beside its WindowPort, turns its
// engine's events into the calls below and carries out what the port is asked; it decides
// nothing itself. Main thread only; the port outlives the controller.
class WindowController {
 public:
  // A held navigation's outcome for the engine: whether it goes on. Called exactly once,
  // maybe before `navigation` returns.
  using Answer = std::function<void(bool proceed)>;

  WindowController(WindowPort& port, const WebViewSetup& setup, const WindowSpec& wanted);
  ~WindowController();  // navigations still held are refused
  WindowController(const WindowController&) = delete;
  WindowController& operator=(const WindowController&) = delete;

  // The window's first page: its own address, or the packaged page.
  std::expected<void, std::string> start();
  // The web view stays out of sight until the recovery reveals it.
  bool holds_first_page() const { return holds_first_page_; }

  // The program's requests.
  std::expected<void, std::string> navigate(const std::string& url,
                                            AddressUse use = AddressUse::lasting);
  // The way back and forward, only to places the window may return to; never back to the
  // packaged page once the web app is shown, nor to an address that admitted one visit.
  void go_back() { go(-1); }
  void go_forward() { go(+1); }
  // Loads the page shown again; one that admitted a single visit starts again from the
  // window's first page.
  void reload();
  // As its close button: running downloads and the page are asked first. `for_quit`: asked
  // on the way to ending the program.
  void request_close(bool for_quit = false);
  bool closing_for_quit() const { return closing_for_quit_; }
  // A modal dialog of the program's (a print dialog) opened over the window, or closed.
  void modal_dialog(bool open) { recovery_.modal_dialog(open); }

  // The engine asks whether the window may go to `request.url`.
  void navigation(NavigationRequest request, Answer answer);
  // The engine asks about a new window for a page (always refused in the window; the user's
  // own requests go to the default handler).
  void new_window(const NavigationRequest& request);
  // The engine wants a window made for a page, a request that passed its own check of the
  // user's activation (window.open after a click, "Open Link in New Window").
  void window_wanted(NavigationRequest request);

  // The main frame's document is about to arrive from `url`; `download`: it becomes a
  // download instead. False: the engine drops it (nothing of it is shown or saved).
  bool main_frame_response(const std::string& url, bool download) {
    return policy_.main_frame_response(url, download);
  }

  // The engine's events about the main frame's loads and its web process.
  void load_started();
  void committed(const std::string& url);
  // No reason for a load stopped or replaced on purpose. True when the window shows its own
  // page for it (the engine's is not wanted).
  bool load_failed(const std::string& url, std::optional<LoadFailure> reason);
  void network_returned() { recovery_.network_returned(); }
  void web_process_ended(bool deliberate) { recovery_.web_process_ended(deliberate); }
  void responsiveness_changed(bool responsive, std::chrono::milliseconds already_waited = {}) {
    recovery_.responsiveness_changed(responsive, already_waited);
  }
  // The user's input to the page, and the web process's answer to the probe it asked for.
  ViewRecovery::ProbeId input_given() { return recovery_.input_given(); }
  void probe_answered(ViewRecovery::ProbeId probe) { recovery_.probe_answered(probe); }
  void hang_answered(HangChoice choice) { recovery_.hang_answered(choice); }

  // The answers to the closing's questions.
  void downloads_answered(bool keep) { closing_.downloads_answered(keep); }
  // The page asks the user before it is left (the engine's question, or the backend's).
  void page_asks_user() { closing_.page_asks_user(); }
  // The page, or the user through its question, lets the window close. False when nothing
  // was asked.
  bool page_allowed() { return closing_.page_allowed(); }
  // The user chose to stay on the page.
  void page_kept();
  // The engine says the page closed its window: obeyed only as the answer to a request, or
  // for a driving test session ("close window").
  void page_closed();

  // Told of a link to another application (zoommtg:, webcal:) that the user followed and
  // the window refused, to offer it to the system's application for it.
  void on_scheme_link(std::function<void(const std::string&)> offer) {
    scheme_link_ = std::move(offer);
  }

  // The main frame's committed address (empty before the first commit).
  const std::string& committed_address() const { return committed_; }

  // The window's bar: the hang offer, the program's questions, the downloads. The backend's
  // drawing of it hands back the user's presses and where the keyboard is.
  WindowBar& bar() { return bar_; }
  // The window's downloads: the backend tells its engine's events about them here.
  DownloadList& downloads() { return downloads_; }
  // The engine started a download in one of the page's frames (a response that became one,
  // an attachment, a link with `download`); `by_user`: the user's own gesture led to it. The
  // engine's download waits for `answer`: true, it goes on into `downloads`; false, it is
  // cancelled before anything of it is written. The page's downloads are counted from its
  // last main-frame commit.
  void download_started(bool by_user, DownloadGate::Answer answer) {
    gate_.started(by_user, std::move(answer));
  }

 private:
  class RecoveryView;
  class ClosingView;
  class BarDrawing;
  class DownloadsView;
  struct Held {
    NavigationRequest request;
    Answer answer;
  };

  void go(int steps);
  void decided(const NavigationDecision& decision, Answer& answer);
  void offer_scheme_link(const NavigationRequest& request, const NavigationDecision& decision);
  void ask(const NavigationQuestion& question, NavigationRequest request, Answer answer);
  void reload_for_recovery(const std::string& url);
  void show_own_page(const std::string& url, const std::string& document);
  void load(const std::string& url, AddressUse use = AddressUse::lasting);
  void offer_hang(bool shown);
  void ask_about_downloads();

  WindowPort& port_;
  std::string start_url_;
  AddressUse start_use_;
  bool holds_first_page_;
  bool automation_;
  std::function<void(const std::string&)> open_outside_;
  std::function<void(const std::string&)> scheme_link_;
  NavigationPolicy policy_;
  std::string committed_;
  bool main_loading_ = false;  // a main-frame load has started and not yet committed or failed
  bool closing_for_quit_ = false;
  std::map<std::uint64_t, Held> held_;  // navigations waiting for their question's answer
  std::uint64_t next_question_ = 1;
  bool hang_offered_ = false;
  // The bar and the downloads go after the recovery and the closing, which may still withdraw
  // what they asked for.
  std::unique_ptr<BarDrawing> bar_drawing_;
  WindowBar bar_;
  DownloadGate gate_{bar_,
                     [this](const std::string& line) { port_.note("download bar: " + line); }};
  std::unique_ptr<DownloadsView> downloads_view_;
  DownloadList downloads_;
  std::unique_ptr<RecoveryView> recovery_view_;
  ViewRecovery recovery_;
  std::unique_ptr<ClosingView> closing_view_;
  ClosePolicy closing_;
};

}  // namespace shell
