#include "shell/window_controller.hpp"

#include <map>
#include <utility>

#include "shell/scheme_link.hpp"
#include "url/url.hpp"

namespace shell {

using Verdict = NavigationDecision::Verdict;

namespace {

// Keeping them is the default: Return, Escape and closing the question keep them.
WindowQuestion downloads_question() {
  return {.text = "A download is still running",
          .detail = "Closing the window cancels it.",
          .first = "_Keep Downloading",
          .second = "_Cancel Download and Close"};
}

// The site a download question names; none for an opaque origin (the gate says "This page").
std::string origin_of(const std::string& url) {
  auto parsed = url::parse(url);
  if (!parsed) return {};
  std::string origin = parsed->origin();
  return origin == "null" ? std::string() : origin;
}

std::string state_line(const DownloadStatus& status) {
  switch (status.state) {
    case DownloadState::running:
      return "running";
    case DownloadState::finished:
      return "finished";
    case DownloadState::failed:
      return "failed: " + status.detail();
    case DownloadState::cancelled:
      break;
  }
  return "cancelled";
}

}  // namespace

// What the recovery asks of its view, carried out through the port; its loads and pages go
// through the navigation policy, which must know them.
class WindowController::RecoveryView final : public RecoveredView {
 public:
  explicit RecoveryView(WindowController& owner) : owner_(owner) {}
  void reload(const std::string& url) override { owner_.reload_for_recovery(url); }
  void show_document(const std::string& url, const std::string& document) override {
    owner_.show_own_page(url, document);
  }
  bool is_loading() const override { return owner_.port_.is_loading(); }
  void offer_hang_choice(bool shown) override { owner_.offer_hang(shown); }
  void end_web_process() override { owner_.port_.end_web_process(); }
  void reveal() override { owner_.port_.reveal(); }
  TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fire) override {
    return owner_.port_.start_timer(delay, std::move(fire));
  }
  void cancel_timer(TimerId id) override { owner_.port_.cancel_timer(id); }
  Clock::time_point now() const override { return owner_.port_.now(); }

 private:
  WindowController& owner_;
};

// What the closing asks of its window, carried out through the port.
class WindowController::ClosingView final : public ClosingWindow {
 public:
  explicit ClosingView(WindowController& owner) : owner_(owner) {}
  bool downloads_running() const override { return owner_.downloads_.running(); }
  void ask_about_downloads() override { owner_.ask_about_downloads(); }
  void cancel_downloads() override { owner_.downloads_.cancel_all(); }
  bool ask_page() override { return owner_.port_.ask_page(); }
  void close_now() override { owner_.port_.close_now(); }
  // A Quit that asked this window is over for it: a later close is the user's own.
  void kept_open() override {
    owner_.closing_for_quit_ = false;
    owner_.port_.kept_open();
  }
  TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fire) override {
    return owner_.port_.start_timer(delay, std::move(fire));
  }
  void cancel_timer(TimerId id) override { owner_.port_.cancel_timer(id); }

 private:
  WindowController& owner_;
};

// The bar as the backend draws it.
class WindowController::BarDrawing final : public BarView {
 public:
  explicit BarDrawing(WindowPort& port) : port_(port) {}
  void render(const BarModel& model) override { port_.render_bar(model); }

 private:
  WindowPort& port_;
};

// What the download list asks of the engine and the desktop, carried out through the port;
// its rows go to the window's bar. The debug output hears each download's change of state
// (with a failure's reason) and the list's own lines as they change (how many, whether their
// list is open), never a file's name or folder.
class WindowController::DownloadsView final : public DownloadPort {
 public:
  explicit DownloadsView(WindowController& owner) : owner_(owner) {}
  void cancel(DownloadId id) override { owner_.port_.cancel_download(id); }
  Restart restart(DownloadId id, const std::string& url) override {
    return owner_.port_.restart_download(id, url);
  }
  void open(const std::filesystem::path& file) override { owner_.port_.open_file(file); }
  void show_in_folder(const std::filesystem::path& file) override {
    owner_.port_.show_in_folder(file);
  }
  void show_rows(const std::vector<BarRow>& rows) override {
    note_lines(rows);
    owner_.bar_.show_downloads(rows);
  }
  void state_changed(DownloadId id, const DownloadStatus& status) override {
    auto line = state_line(status);
    if (std::exchange(states_[id], line) != line) owner_.port_.note("download bar: " + line);
  }
  void forgotten(DownloadId id) override {
    states_.erase(id);
    owner_.port_.download_forgotten(id);
  }
  TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fire) override {
    return owner_.port_.start_timer(delay, std::move(fire));
  }
  void cancel_timer(TimerId id) override { owner_.port_.cancel_timer(id); }

 private:
  void note_lines(const std::vector<BarRow>& rows) {
    std::map<std::uint64_t, std::string> lines;
    for (const auto& row : rows) {
      if (row.id.item != DownloadList::kMoreRow && row.id.item != DownloadList::kSummaryRow)
        continue;
      // The first button says whether the line's list is open.
      bool open = !row.buttons.empty() && row.buttons.front().name.starts_with("Hide");
      lines[row.id.item] = row.text + (open ? ", listed" : "");
    }
    for (const auto& [item, text] : lines)
      if (lines_[item] != text) owner_.port_.note("download bar: " + text);
    lines_ = std::move(lines);
  }

  WindowController& owner_;
  std::map<DownloadId, std::string> states_;    // each one's state as last noted
  std::map<std::uint64_t, std::string> lines_;  // the list's own lines, as last noted
};

WindowController::WindowController(WindowPort& port, const WebViewSetup& setup,
                                   const WindowSpec& wanted)
    : port_(port),
      start_url_(setup.start_url(wanted.url)),
      start_use_(wanted.url_use),
      holds_first_page_(wanted.hold_first_page.count() > 0),
      automation_(setup.automation),
      open_outside_(setup.open_outside),
      policy_(setup.origins, setup.packaged_url, setup.opener_patterns),
      bar_drawing_(std::make_unique<BarDrawing>(port)),
      bar_(*bar_drawing_),
      downloads_view_(std::make_unique<DownloadsView>(*this)),
      downloads_(*downloads_view_),
      recovery_view_(std::make_unique<RecoveryView>(*this)),
      recovery_(*recovery_view_, setup.pages, start_url_, wanted.hold_first_page),
      closing_view_(std::make_unique<ClosingView>(*this)),
      closing_(*closing_view_) {
  // An address that admitted one visit is not loaded again after a crash or a hang.
  recovery_.renew_addresses_with(
      [this](const std::string& url) { return policy_.reload_address(url); });
  bar_.on_downloads_pressed(
      [this](std::uint64_t item, int choice) { downloads_.press(item, choice); });
  bar_.on_downloads_focus([this](std::optional<std::uint64_t> item) { downloads_.focus(item); });
}

WindowController::~WindowController() {
  auto held = std::exchange(held_, {});
  for (auto& [id, navigation] : held) navigation.answer(false);
}

std::expected<void, std::string> WindowController::start() {
  return navigate(start_url_, start_use_);
}

std::expected<void, std::string> WindowController::navigate(const std::string& url,
                                                            AddressUse use) {
  if (!port_.can_load(url)) return std::unexpected("not a URL the web view can load: " + url);
  load(url, use);
  return {};
}

void WindowController::load(const std::string& url, AddressUse use) {
  policy_.program_opens(url, use);
  port_.load(url);
}

void WindowController::go(int steps) {
  auto address = port_.history_address(steps);
  if (!address || !policy_.may_return_to(*address)) return;
  port_.go_in_history(steps);
}

void WindowController::reload() {
  auto current = port_.address();
  if (current.empty()) return;
  auto address = policy_.reload_address(current);
  if (address == current)
    port_.reload();
  else
    load(address);
}

// The engine's own reload where it shows that address (it keeps the history entry), a new
// load otherwise (the address being loaded when the process ended never committed).
void WindowController::reload_for_recovery(const std::string& url) {
  if (port_.address() == url)
    port_.reload();
  else
    load(url);
}

void WindowController::show_own_page(const std::string& url, const std::string& document) {
  policy_.program_shows_own_page(url);
  port_.show_document(url, document);
}

// "Wait" and "Reload" first on the window's bar, blocking nothing.
void WindowController::offer_hang(bool shown) {
  if (std::exchange(hang_offered_, shown) == shown) return;
  bar_.offer_hang(shown, [this](HangChoice choice) { recovery_.hang_answered(choice); });
  port_.note(shown ? "not-responding bar shown" : "not-responding bar hidden");
}

void WindowController::ask_about_downloads() {
  port_.ask(downloads_question(), [this](bool keep) { closing_.downloads_answered(keep); });
  port_.note("downloads question shown");
}

void WindowController::request_close(bool for_quit) {
  closing_for_quit_ = for_quit;
  closing_.requested();
}

void WindowController::navigation(NavigationRequest request, Answer answer) {
  // A redirect while no load of the main frame runs is a frame's own.
  if (request.frame == FrameTarget::unknown && request.redirect && !main_loading_)
    request.frame = FrameTarget::sub;
  auto decision = policy_.navigation(request);
  if (decision.verdict == Verdict::ask)
    return ask(decision.question, std::move(request), std::move(answer));
  decided(decision, answer);
  offer_scheme_link(request, decision);
}

void WindowController::offer_scheme_link(const NavigationRequest& request,
                                         const NavigationDecision& decision) {
  if (scheme_link_ && offers_scheme_link(request, decision)) scheme_link_(request.url);
}

// The engine hears the answer first; what the decision calls for follows it.
void WindowController::decided(const NavigationDecision& decision, Answer& answer) {
  answer(decision.verdict == Verdict::proceed);
  if (decision.verdict == Verdict::open_outside) open_outside_(decision.address);
  if (decision.verdict == Verdict::load_instead) load(decision.address);
}

// The engine holds the navigation meanwhile; a window that goes first refuses it.
void WindowController::ask(const NavigationQuestion& question, NavigationRequest request,
                           Answer answer) {
  auto id = next_question_++;
  held_.emplace(id, Held{std::move(request), std::move(answer)});
  port_.run_script(question.world, question.script, [this, id, asked = question.asks](bool result) {
    auto node = held_.extract(id);
    if (node.empty()) return;
    auto& [request, answer] = node.mapped();
    auto decision = policy_.answered(request, result, asked);
    if (decision.verdict == Verdict::ask)
      return ask(decision.question, std::move(request), std::move(answer));
    decided(decision, answer);
    // Only what the document says is no frame's may be handed to another application: a
    // frame's own move, or a click inside a frame of another origin, gets nothing.
    if (!result) offer_scheme_link(request, decision);
  });
}

void WindowController::new_window(const NavigationRequest& request) {
  auto decision = policy_.new_window(request);
  if (decision.verdict == Verdict::open_outside) open_outside_(decision.address);
  offer_scheme_link(request, decision);
}

// The engine asks for a window only for a request the user made.
void WindowController::window_wanted(NavigationRequest request) {
  request.user_gesture = true;
  new_window(request);
}

void WindowController::load_started() {
  main_loading_ = true;
  policy_.main_load_started(port_.address());
  recovery_.load_started();
}

void WindowController::committed(const std::string& url) {
  main_loading_ = false;
  // A page the window may not show that the engine committed without asking about its
  // response (an empty document, say) is left at once for the last place it could show.
  if (!policy_.committed(url)) return load(policy_.way_back());
  committed_ = url;
  recovery_.committed(url);
  gate_.page_load(origin_of(url));
}

// A main-frame load that failed ends too; the page shown stays where it was.
bool WindowController::load_failed(const std::string& url, std::optional<LoadFailure> reason) {
  main_loading_ = false;
  return recovery_.load_failed(url, reason);
}

void WindowController::page_kept() {
  closing_view_->kept_open();
}

void WindowController::page_closed() {
  if (closing_.page_allowed()) return;
  if (automation_) port_.close_now();
}

}  // namespace shell
