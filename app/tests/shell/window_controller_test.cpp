// One window's day on the in-memory port: each case is a list of engine events and program
// requests, and what the window was asked to do in reply, in order. The engines'
// translations of their events are covered end to end.
#include "shell/window_controller.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "shell/fake_window_port.hpp"

namespace shell {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Lines = std::vector<std::string>;

const std::string P = "quorvel-page://localhost/index.html";
const std::string A = "https://app.quorvel.test/desk";
const std::string B = "https://app.quorvel.test/board";
// An address that admits one visit: the window starts again from P instead.
const std::string T = "https://app.quorvel.test/desktop/open?ticket=t1";
const std::string X = "https://elsewhere.example/page";
const std::string Embed = "https://video.example/embed/7";

WindowSpec window_spec(milliseconds hold = {}) {
  WindowSpec wanted;
  wanted.label = "main";
  wanted.hold_first_page = hold;
  return wanted;
}

WebViewSetup setup_logging_to(FakeWindowPort& port, bool automation = false) {
  WebViewSetup setup;
  setup.packaged_url = P;
  setup.pages = {[](LoadFailure) { return std::string("unreachable"); },
                 [] { return std::string("stopped"); }};
  setup.automation = automation;
  setup.origins = {"quorvel-page://localhost", "https://app.quorvel.test", ""};
  setup.opener_patterns = {"https://*", "mailto:*"};
  setup.open_outside = [&port](const std::string& address) {
    port.log.push_back("outside " + address);
  };
  return setup;
}

// "nav <url> [user] [redirect] [link|form|back|reload] [sub|main] [newkeys] [embedder]"
NavigationRequest request_of(std::istringstream& words) {
  NavigationRequest request;
  request.frame = FrameTarget::unknown;  // as WebKitGTK asks, unless a step names it
  words >> request.url;
  std::string word;
  while (words >> word) {
    if (word == "user") request.user_gesture = true;
    if (word == "redirect") request.redirect = true;
    if (word == "link") request.cause = NavigationCause::link;
    if (word == "form") request.cause = NavigationCause::form;
    if (word == "back") request.cause = NavigationCause::back_forward;
    if (word == "reload") request.cause = NavigationCause::reload;
    if (word == "main") request.frame = FrameTarget::main;
    if (word == "sub") request.frame = FrameTarget::sub;
    if (word == "newkeys") request.new_window_keys = true;
    if (word == "embedder") request.from_embedder = true;
  }
  return request;
}

std::string first_line(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// A folder of the test's own, where the downloads land; gone with it.
class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/quorvel-window-controller-test-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) ADD_FAILURE() << "no temporary folder";
    root_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  fs::path downloads() const { return root_ / "Downloads"; }
  // The names of what is in the downloads' folder, hidden files included, sorted.
  Lines listing() const {
    Lines names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(downloads(), ignored))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path root_;
};

// The engine's events about one download (ids as the list gave them, from 1):
// "download <url>", "dest <id> <name>", "progress <id> <bytes> <total>", "finish <id>",
// "drop <id> [resumable]" (the connection was lost), "cancelled <id>".
bool download_step(DownloadList& list, const fs::path& folder, const std::string& event,
                   std::istringstream& words, FakeWindowPort& port) {
  std::string first, second;
  DownloadId id = 0;
  if (event == "download") {
    words >> first;
    list.add(first);
  } else if (event == "dest") {
    words >> id >> first;
    if (!list.destination(id, folder, first)) port.log.push_back("(no destination)");
  } else if (event == "progress") {
    std::uint64_t received = 0, total = 0;
    words >> id >> received >> total;
    list.progress(id, received, total);
  } else if (event == "finish") {
    words >> id;
    list.finished(id);
  } else if (event == "drop") {
    words >> id >> second;
    list.failed(id, DownloadFailure::connection_lost, second == "resumable");
  } else if (event == "cancelled") {
    words >> id;
    list.cancelled(id);
  } else {
    return false;
  }
  return true;
}

// The user on the bar: "press <a control's name>" as a screen reader says it, "focus <a
// control's name>" (the keyboard on its row), "unfocus" (the keyboard back on the page).
bool bar_step(WindowController& window, FakeWindowPort& port, const std::string& event,
              std::istringstream& words) {
  if (event == "unfocus") {
    window.bar().focus_moved(std::nullopt);
    return true;
  }
  if (event != "press" && event != "focus") return false;
  std::string name;
  std::getline(words >> std::ws, name);
  for (const auto& row : port.bar.rows)
    for (const auto& button : row.buttons) {
      if (button.name != name) continue;
      if (event == "press")
        window.bar().press(row.id, button.choice);
      else
        window.bar().focus_moved(row.id);
      return true;
    }
  ADD_FAILURE() << "the bar shows no control named " << name;
  return true;
}

// Runs one step against the controller. The engine's answers to held navigations, the
// program's refused requests and an "after" step are noted in the log too, so that each shows
// where it happened.
void step(WindowController& window, FakeWindowPort& port, const fs::path& folder,
          const std::string& line) {
  std::istringstream words(line);
  std::string event, first;
  words >> event;
  if (download_step(window.downloads(), folder, event, words, port)) return;
  if (bar_step(window, port, event, words)) return;
  auto note = [&port](const std::string& text) { port.log.push_back(text); };
  if (event == "start") {
    if (auto started = window.start(); !started) note("error " + started.error());
  } else if (event == "navigate") {
    std::string use;
    words >> first >> use;
    auto done = window.navigate(first, use == "once" ? AddressUse::once : AddressUse::lasting);
    if (!done) note("error " + done.error());
  } else if (event == "started") {
    if (words >> first) port.shown = first;  // the engine's provisional address
    window.load_started();
  } else if (event == "response") {
    std::string kind;
    words >> first >> kind;
    if (!window.main_frame_response(first, kind == "download")) note("drop " + line);
  } else if (event == "commit") {
    words >> first;
    port.shown = first;
    window.committed(first);
  } else if (event == "fail") {
    words >> first;
    if (window.load_failed(first, LoadFailure::refused)) note("(own page)");
  } else if (event == "crash" || event == "ended") {
    window.web_process_ended(event == "ended");
  } else if (event == "hung") {
    window.responsiveness_changed(false, milliseconds(3000));
  } else if (event == "answers") {
    window.responsiveness_changed(true);
  } else if (event == "wait" || event == "reload-hung") {
    window.hang_answered(event == "wait" ? HangChoice::wait : HangChoice::reload);
  } else if (event == "page-download") {
    // "page-download <name> [user]": the engine started a download in one of the page's
    // frames; its answer, when it comes, is noted.
    std::string by;
    words >> first >> by;
    window.download_started(by == "user", [note, first](bool go) {
      note(std::string(go ? "download goes " : "download refused ") + first);
    });
  } else if (event == "nav") {
    window.navigation(request_of(words), [note, line](bool proceed) {
      note(std::string(proceed ? "go: " : "stop: ") + line);
    });
  } else if (event == "answer") {
    words >> first;
    if (!port.answer_script(first == "yes")) ADD_FAILURE() << "no script waits: " << line;
  } else if (event == "new-window") {
    window.new_window(request_of(words));
  } else if (event == "window-wanted") {
    window.window_wanted(request_of(words));
  } else if (event == "has-back" || event == "has-forward") {
    words >> first;
    (event == "has-back" ? port.back : port.forward) = first;
  } else if (event == "back" || event == "forward") {
    event == "back" ? window.go_back() : window.go_forward();
  } else if (event == "reload") {
    window.reload();
  } else if (event == "close" || event == "quit") {
    window.request_close(event == "quit");
  } else if (event == "keep" || event == "cancel") {
    if (!port.answer_question(event == "keep")) ADD_FAILURE() << "no question waits: " << line;
  } else if (event == "page-asks") {
    window.page_asks_user();
  } else if (event == "page-allows") {
    if (!window.page_allowed()) note("(not asked)");
  } else if (event == "page-stays") {
    window.page_kept();
  } else if (event == "page-closes") {
    window.page_closed();
  } else if (event == "engine-resumes") {
    port.restart_as = DownloadPort::Restart::resumed;
  } else if (event == "no-page") {
    port.has_page = false;
  } else if (event == "after") {
    words >> first;
    note(line);
    port.advance(milliseconds(std::stoi(first)));
  } else {
    ADD_FAILURE() << "unknown step " << line;
  }
}

struct Case {
  const char* name;
  friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
  Lines steps;
  Lines expected;
  milliseconds hold{0};
  bool automation = false;
  std::optional<Lines> files{};  // what the downloads' folder then holds, where it matters
};

// A question about the document's frames as the port is asked to run it, cut to its first
// line.
const std::string kAsksFrame = "script quorvel-navigation (() => {";
// The bar with the hang offer alone, and with nothing.
const std::string kHangBar = "bar Quorvel isn’t responding";
const std::string kNoBar = "bar empty";
const std::string kAsksDownloads = "ask A download is still running";
const std::string Big = "https://app.quorvel.test/files/big.bin";

const Case kCases[] = {
    {"a whole day: a signed-in start, the web app, a crash, a hang, refusals and a close",
     {// The start holds the sign-in page out of sight until the web app's load begins.
      "start", "started", "commit " + P, "nav " + T + " main", "started", "commit " + T,
      "commit " + A,
      // The web process ends: the last address is loaded again, once.
      "crash", "commit " + A,
      // It stops answering; waiting offers again, reloading ends it and reloads.
      "hung", "after 7000", "wait", "after 10000", "reload-hung", "ended", "commit " + A,
      // The page tries to leave for another site by itself: refused, after the frame question.
      "nav " + X, "answer no",
      // The user follows a link out, and asks for a new window.
      "nav " + X + " user link", "answer no", "answer no", "window-wanted " + B,
      // The user closes the window; the page answers at once.
      "close", "page-allows", "after 600000"},
     {"load " + P,
      "go: nav " + T + " main",
      "reveal",
      "reload",
      "after 7000",
      kHangBar,
      kNoBar,
      "after 10000",
      kHangBar,
      kNoBar,
      "end process",
      "reload",
      kAsksFrame,
      "stop: nav " + X,
      kAsksFrame,
      kAsksFrame,
      "stop: nav " + X + " user link",
      "outside " + X,
      "outside " + B,
      "ask page",
      "close",
      "after 600000"},
     milliseconds(200)},

    // The frame question, for an engine that names no frame.
    {"a frame's first load the document shows proceeds once answered",
     {"start", "commit " + A, "nav " + Embed, "after 600000", "answer yes"},
     {"load " + P, kAsksFrame, "after 600000", "go: nav " + Embed}},
    {"one the document does not show is refused and goes nowhere",
     {"start", "commit " + A, "nav " + Embed, "answer no", "after 600000"},
     {"load " + P, kAsksFrame, "stop: nav " + Embed, "after 600000"}},
    {"two held at once are answered each with its own answer",
     {"start", "commit " + A, "nav " + Embed, "nav " + X, "answer no", "answer yes"},
     {"load " + P, kAsksFrame, kAsksFrame, "stop: nav " + Embed, "go: nav " + X}},
    {"an engine that names the main frame gets no question",
     {"start", "commit " + A, "nav " + Embed + " main", "nav " + Embed + " sub"},
     {"load " + P, "stop: nav " + Embed + " main", "go: nav " + Embed + " sub"}},
    {"what the user started outside any frame leaves the window once the document says so",
     {"start", "commit " + A, "nav " + X + " user", "answer no", "answer no"},
     {"load " + P, kAsksFrame, kAsksFrame, "stop: nav " + X + " user", "outside " + X}},
    {"the user's click inside a frame of another origin moves nothing and hands nothing over",
     {"start", "commit " + A, "nav " + X + " user", "answer no", "answer yes", "after 600000"},
     {"load " + P, kAsksFrame, kAsksFrame, "stop: nav " + X + " user", "after 600000"}},
    {"a frame's first load let on is dropped should it turn out to be the main frame's",
     {"start", "commit " + A, "nav " + Embed, "answer yes", "started " + Embed, "response " + Embed,
      "response " + Embed + " download", "nav " + X + " redirect"},
     {"load " + P, kAsksFrame, "go: nav " + Embed, "drop response " + Embed,
      "drop response " + Embed + " download", "stop: nav " + X + " redirect"}},
    {"the frame's own load goes on: the main frame's responses are not asked for it",
     {"start", "commit " + A, "nav " + Embed, "answer yes", "started " + B, "response " + B},
     {"load " + P, kAsksFrame, "go: nav " + Embed}},
    {"an empty document the engine committed without asking sends the window back",
     {"start", "commit " + P, "commit " + A, "nav about:blank", "answer yes", "commit about:blank",
      "commit " + A, "reload"},
     {"load " + P, kAsksFrame, "go: nav about:blank", "load " + A, "reload"}},
    {"a redirect while no main-frame load runs is a frame's own",
     {"start", "commit " + A, "nav " + X + " redirect"},
     {"load " + P, "go: nav " + X + " redirect"}},
    {"a redirect of the main frame's load goes to the browser",
     {"start", "commit " + A, "started", "nav " + X + " redirect"},
     {"load " + P, "stop: nav " + X + " redirect", "outside " + X}},
    {"a failed load ends the main frame's load too",
     {"start", "commit " + A, "started", "fail " + B, "nav " + X + " redirect"},
     {"load " + P, "show " + B + " unreachable", "(own page)", "go: nav " + X + " redirect"}},

    // The way back and reloading.
    {"back to the packaged page from the web app is refused; to the web app it goes",
     {"start", "commit " + P, "commit " + A, "has-back " + P, "back", "has-forward " + B,
      "forward"},
     {"load " + P, "history 1"}},
    {"no entry to go to asks nothing", {"start", "back", "forward"}, {"load " + P}},
    {"a reload of a spent ticket starts again from the packaged page",
     {"navigate " + T + " once", "commit " + T, "reload", "commit " + P, "reload"},
     {"load " + T, "load " + P, "reload"}},
    {"a navigation the policy replaces is stopped and the replacement loaded",
     {"navigate " + T + " once", "commit " + T, "nav " + T + " reload main"},
     {"load " + T, "stop: nav " + T + " reload main", "load " + P}},
    {"an address the view cannot load is an error and nothing is loaded",
     {"navigate nothing-loadable"},
     {"error not a URL the web view can load: nothing-loadable"}},

    // Recovery through the port.
    {"a failed web page shows the unreachable page under its address and loads it again",
     {"start", "commit " + A, "navigate " + B, "fail " + B, "commit " + B, "after 2000"},
     {"load " + P, "load " + B, "show " + B + " unreachable", "(own page)", "after 2000",
      "reload"}},
    {"a crash on a ticket starts again from the packaged page",
     {"navigate " + T + " once", "commit " + T, "crash"},
     {"load " + T, "load " + P}},

    // Closing.
    {"a page that never answers cannot keep the window past 3 s",
     {"start", "commit " + A, "close", "after 2999", "after 1"},
     {"load " + P, "ask page", "after 2999", "after 1", "close"}},
    {"a page's question on screen has no deadline; staying keeps the window",
     {"start", "commit " + A, "close", "page-asks", "after 600000", "page-stays", "close",
      "page-allows"},
     {"load " + P, "ask page", "after 600000", "kept", "ask page", "close"}},
    {"running downloads are asked about first; keeping them keeps the window",
     {"start", "download " + Big, "dest 1 big.bin", "close", "keep", "close", "cancel",
      "cancelled 1", "page-allows"},
     {"load " + P, "bar download · 0 bytes", "bar big.bin · 0 bytes", kAsksDownloads, "kept",
      kAsksDownloads, "cancel download 1", "ask page", "bar big.bin · Cancelled", "close"}},
    {"no page to ask closes at once",
     {"start", "no-page", "close", "after 600000"},
     {"load " + P, "ask page", "close", "after 600000"}},
    {"a page closing its window by itself is not obeyed",
     {"start", "commit " + A, "page-closes", "page-allows", "after 600000"},
     {"load " + P, "(not asked)", "after 600000"}},
    // The bar and the downloads, as the user meets them.
    {"a working day: a download dropped and retried, a crash, a hang, refusals, a close",
     {"start", "started", "commit " + A,
      // A download runs; its connection drops; Retry starts it again from the same address.
      "download " + Big, "dest 1 big.bin", "progress 1 500000 2000000", "drop 1",
      "press Retry big.bin", "dest 1 big.bin", "progress 1 2000000 2000000", "finish 1",
      // The web process ends and the page is loaded again; the bar stays as it was.
      "crash", "commit " + A,
      // Finished, it folds into the summary after 5 s, not before.
      "after 4999", "after 1",
      // The page stops answering: the offer comes first on the bar, and Wait takes it away.
      "hung", "after 7000", "press Wait", "after 10000", "press Reload", "ended", "commit " + A,
      // A page's own way out is refused; a frame's held navigation is answered both ways.
      "nav " + X + " main", "nav " + Embed, "answer yes", "nav " + Embed, "answer no",
      // A second download runs when the user closes: kept, then cancelled on a second close.
      "download " + Big, "dest 2 big.bin", "close", "keep", "close", "cancel", "cancelled 2",
      "page-allows"},
     {"load " + P,
      "bar download · 0 bytes",
      "bar big.bin · 0 bytes",
      "bar big.bin · 500 kB of 2.0 MB",
      "bar big.bin · Connection lost",
      "restart 1 " + Big,
      "bar big.bin · 0 bytes",
      "bar big.bin · 2.0 MB of 2.0 MB",
      "bar big.bin · Finished",
      "reload",
      "after 4999",
      "after 1",
      "bar 1 download finished",
      "after 7000",
      "bar Quorvel isn’t responding | 1 download finished",
      "bar 1 download finished",
      "after 10000",
      "bar Quorvel isn’t responding | 1 download finished",
      "bar 1 download finished",
      "end process",
      "reload",
      "stop: nav " + X + " main",
      kAsksFrame,
      "go: nav " + Embed,
      kAsksFrame,
      "stop: nav " + Embed,
      "bar download · 0 bytes | 1 download finished",
      "bar big.bin · 0 bytes | 1 download finished",
      kAsksDownloads,
      "kept",
      kAsksDownloads,
      "cancel download 2",
      "ask page",
      "bar big.bin · Cancelled | 1 download finished",
      "close"},
     milliseconds(0),
     false,
     Lines{"big.bin"}},
    {"a failure the engine can resume goes on into the file it kept",
     {"start", "download " + Big, "dest 1 big.bin", "progress 1 500000 2000000", "drop 1 resumable",
      "engine-resumes", "press Retry big.bin", "progress 1 2000000 2000000", "finish 1"},
     {"load " + P, "bar download · 0 bytes", "bar big.bin · 0 bytes",
      "bar big.bin · 500 kB of 2.0 MB", "bar big.bin · Connection lost", "restart 1 " + Big,
      "bar big.bin · 500 kB of 2.0 MB", "bar big.bin · 2.0 MB of 2.0 MB", "bar big.bin · Finished"},
     milliseconds(0),
     false,
     Lines{"big.bin"}},
    {"a failure nobody retries leaves no file once dismissed",
     {"start", "download " + Big, "dest 1 big.bin", "drop 1 resumable", "press Dismiss big.bin",
      "after 600000"},
     {"load " + P, "bar download · 0 bytes", "bar big.bin · 0 bytes",
      "bar big.bin · Connection lost", "forget 1", kNoBar, "after 600000"},
     milliseconds(0),
     false,
     Lines{}},
    {"the summary lists the finished ones, opens and shows them, and its × clears them",
     {"start", "download " + Big, "dest 1 big.bin", "finish 1", "download " + Big,
      "dest 2 report.pdf", "finish 2", "after 5000", "press Show finished downloads",
      "press Open report.pdf", "press Show big.bin in folder", "press Clear finished downloads",
      "after 600000"},
     {"load " + P, "bar download · 0 bytes", "bar big.bin · 0 bytes", "bar big.bin · Finished",
      "bar big.bin · Finished | download · 0 bytes",
      "bar big.bin · Finished | report.pdf · 0 bytes",
      "bar big.bin · Finished | report.pdf · Finished", "after 5000",
      "bar report.pdf · Finished | 1 download finished", "bar 2 downloads finished",
      "bar 2 downloads finished | big.bin · Finished | report.pdf · Finished", "open report.pdf",
      "show in folder big.bin", "forget 1", "forget 2", kNoBar, "after 600000"},
     milliseconds(0),
     false,
     Lines{"big.bin", "report.pdf"}},
    {"a finished row the keyboard is on folds only once the keyboard leaves",
     {"start", "download " + Big, "dest 1 big.bin", "finish 1", "focus Open big.bin",
      "after 600000", "unfocus"},
     {"load " + P, "bar download · 0 bytes", "bar big.bin · 0 bytes", "bar big.bin · Finished",
      "after 600000", "bar 1 download finished"}},
    {"at most three running rows show; the rest wait behind one line until Show all",
     {"start", "download " + Big, "download " + Big, "download " + Big, "download " + Big,
      "download " + Big, "press Show all downloads", "press Show fewer downloads",
      "press Cancel download", "cancelled 1"},
     {"load " + P, "bar download · 0 bytes", "bar download · 0 bytes | download · 0 bytes",
      "bar download · 0 bytes | download · 0 bytes | download · 0 bytes",
      "bar download · 0 bytes | download · 0 bytes | download · 0 bytes | 1 more",
      "bar download · 0 bytes | download · 0 bytes | download · 0 bytes | 2 more",
      "bar download · 0 bytes | download · 0 bytes | download · 0 bytes | download · 0 bytes | "
      "download · 0 bytes | 5 downloads",
      "bar download · 0 bytes | download · 0 bytes | download · 0 bytes | 2 more",
      "cancel download 1",
      "bar download · Cancelled | download · 0 bytes | download · 0 bytes | download · 0 bytes | 1 "
      "more"}},
    // Links to other applications: offered only when the user followed one.
    {"a meeting link the user clicked is refused and offered to its application",
     {"start", "commit " + A, "nav zoommtg://zoom.us/join user link", "answer no", "answer no",
      "new-window msteams:/l/meetup-join/1 user", "window-wanted webcal://c.example/team.ics"},
     {"load " + P, kAsksFrame, kAsksFrame, "stop: nav zoommtg://zoom.us/join user link",
      "scheme link zoommtg://zoom.us/join", "scheme link msteams:/l/meetup-join/1",
      "scheme link webcal://c.example/team.ics"}},
    {"a meeting link clicked inside a frame of another origin is not offered",
     {"start", "commit " + A, "nav zoommtg://zoom.us/join user link", "answer no", "answer yes"},
     {"load " + P, kAsksFrame, kAsksFrame, "stop: nav zoommtg://zoom.us/join user link"}},
    {"one a script follows, a redirect's or a frame's own is never offered",
     {"start", "commit " + A, "nav zoommtg://zoom.us/join", "answer no", "started",
      "nav zoommtg://zoom.us/join user redirect", "nav zoommtg://zoom.us/join user link sub",
      "new-window zoommtg://zoom.us/join"},
     {"load " + P, kAsksFrame, "stop: nav zoommtg://zoom.us/join",
      "stop: nav zoommtg://zoom.us/join user redirect",
      "go: nav zoommtg://zoom.us/join user link sub"}},
    // Downloads a page starts: the first of a page load goes, a second asks, naming the
    // site, and what was said holds for that page load alone.
    {"a page's second download asks and Allow lets it and the rest of the page load go",
     {"commit " + A, "page-download one", "page-download two", "page-download three",
      "press Allow https://app.quorvel.test to download several files", "page-download four"},
     {"download goes one", "bar https://app.quorvel.test wants to download several files",
      "bar empty", "download goes two", "download goes three", "download goes four"}},
    {"Block refuses the held downloads and the page's next ones without asking again",
     {"commit " + A, "page-download one", "page-download two",
      "press Block https://app.quorvel.test from downloading several files", "page-download three"},
     {"download goes one", "bar https://app.quorvel.test wants to download several files",
      "bar empty", "download refused two", "download refused three"}},
    {"a new page load refuses what was held, withdraws the question and counts afresh",
     {"commit " + A, "page-download one", "page-download two", "commit " + B, "page-download three",
      "page-download four"},
     {"download goes one", "bar https://app.quorvel.test wants to download several files",
      "bar empty", "download refused two", "download goes three",
      "bar https://app.quorvel.test wants to download several files"}},
    {"an answer holds for its page load only: after Block the next page's first goes",
     {"commit " + A, "page-download one", "page-download two",
      "press Block https://app.quorvel.test from downloading several files", "commit " + B,
      "page-download three"},
     {"download goes one", "bar https://app.quorvel.test wants to download several files",
      "bar empty", "download refused two", "download goes three"}},
    {"the user's own downloads never ask and do not count towards the page's",
     {"commit " + A, "page-download one user", "page-download two user", "page-download three",
      "page-download four user", "page-download five"},
     {"download goes one", "download goes two", "download goes three", "download goes four",
      "bar https://app.quorvel.test wants to download several files"}},
    {"the user's own download goes at once while the page's waits for the answer",
     {"commit " + A, "page-download one", "page-download two", "page-download three user"},
     {"download goes one", "bar https://app.quorvel.test wants to download several files",
      "download goes three"}},
    {"a driven test session's close is obeyed",
     {"start", "commit " + A, "page-closes"},
     {"load " + P, "close"},
     milliseconds(0),
     true},
};

class WindowDay : public ::testing::TestWithParam<Case> {};

TEST_P(WindowDay, AsksThePortForWhatTheStepsCallFor) {
  const Case& c = GetParam();
  FakeWindowPort port;
  TempFolder folder;
  WindowController window(port, setup_logging_to(port, c.automation), window_spec(c.hold));
  window.on_scheme_link(
      [&port](const std::string& link) { port.log.push_back("scheme link " + link); });
  for (const auto& line : c.steps) step(window, port, folder.downloads(), line);
  for (auto& line : port.log) line = first_line(line);
  EXPECT_EQ(port.log, c.expected);
  if (c.files) {
    EXPECT_EQ(folder.listing(), *c.files);
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, WindowDay, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name;
  for (char c : std::string(info.param.name))
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

// The question carries the address as a value of its own, so no address can end the script.
TEST(WindowQuestion, NamesTheAddressAsAScriptValue) {
  FakeWindowPort port;
  WindowController window(port, setup_logging_to(port), window_spec());
  window.committed(A);
  const std::string tricky = "https://video.example/\"+alert(1)+\"";
  window.navigation({.url = tricky, .frame = FrameTarget::unknown}, [](bool) {});
  ASSERT_EQ(port.log.size(), 1u);
  EXPECT_NE(port.log[0].find("\"https://video.example/\\\"+alert(1)+\\\"\""), std::string::npos)
      << port.log[0];
}

// A window closed while its question is out refuses the held navigation, and the late
// answer reaches nothing.
TEST(WindowQuestion, AWindowGoneRefusesWhatItHeld) {
  FakeWindowPort port;
  std::vector<bool> answers;
  {
    WindowController window(port, setup_logging_to(port), window_spec());
    window.committed(A);
    window.navigation({.url = Embed, .frame = FrameTarget::unknown},
                      [&answers](bool proceed) { answers.push_back(proceed); });
    EXPECT_TRUE(answers.empty());
  }
  EXPECT_EQ(answers, std::vector<bool>{false});
}

// A window closed while the page's download waits for the answer refuses it.
TEST(WindowDownloadGate, AWindowGoneRefusesTheDownloadItHeld) {
  FakeWindowPort port;
  std::vector<bool> answers;
  {
    WindowController window(port, setup_logging_to(port), window_spec());
    window.committed(A);
    for (int i = 0; i < 2; ++i)
      window.download_started(false, [&answers](bool go) { answers.push_back(go); });
    EXPECT_EQ(answers, std::vector<bool>{true});
  }
  EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}

// The debug output, which the end-to-end tests follow, hears the question and its answer.
TEST(WindowDownloadGate, TheDebugOutputHearsTheQuestionAndTheAnswer) {
  FakeWindowPort port;
  TempFolder folder;
  WindowController window(port, setup_logging_to(port), window_spec());
  for (const auto& line :
       Lines{"commit " + A, "page-download one", "page-download two",
             "press Block https://app.quorvel.test from downloading several files"})
    step(window, port, folder.downloads(), line);
  EXPECT_EQ(port.notes,
            (Lines{"download bar: https://app.quorvel.test wants to download several files",
                   "download bar: several files blocked"}));
}

// A window that goes leaves nothing behind on the loop: its retry, its hang wait and its
// closing deadline are cancelled, and nothing happens afterwards.
TEST(WindowLifetime, AWindowGoneLeavesNoTimerBehind) {
  FakeWindowPort port;
  {
    WindowController window(port, setup_logging_to(port), window_spec());
    window.committed(A);
    window.load_failed(B, LoadFailure::refused);               // a retry in 2 s
    window.responsiveness_changed(false, milliseconds(3000));  // the offer in 7 s
    window.request_close();                                    // the page's deadline in 3 s
    EXPECT_EQ(port.running_timers(), 3u);
  }
  EXPECT_EQ(port.running_timers(), 0u);
  auto before = port.log;
  port.advance(milliseconds(600000));
  EXPECT_EQ(port.log, before);
}

// The debug output, which the end-to-end tests follow, says how the downloads and the hang
// offer change and never names a file: each state once, the list's own lines as they change.
TEST(WindowNotes, TellStatesAndLinesButNoFile) {
  FakeWindowPort port;
  TempFolder folder;
  WindowController window(port, setup_logging_to(port), window_spec());
  for (const auto& line :
       Lines{"download " + Big, "dest 1 secret-plan.pdf", "progress 1 10 100", "progress 1 20 100",
             "drop 1", "press Retry secret-plan.pdf", "dest 1 secret-plan.pdf", "progress 1 10 100",
             "finish 1", "after 5000", "press Show finished downloads", "hung", "after 7000",
             "press Wait", "download " + Big, "close", "keep"})
    step(window, port, folder.downloads(), line);
  EXPECT_EQ(
      port.notes,
      (Lines{"download bar: running", "download bar: failed: Connection lost",
             "download bar: running", "download bar: finished", "download bar: 1 download finished",
             "download bar: 1 download finished, listed", "not-responding bar shown",
             "not-responding bar hidden", "downloads question shown"}));
  for (const auto& note : port.notes) EXPECT_EQ(note.find("secret"), std::string::npos) << note;
}

// Quit asked the window; keeping it open ends that for the window.
TEST(WindowClosing, KeepingTheWindowEndsTheQuitForIt) {
  FakeWindowPort port;
  TempFolder folder;
  WindowController window(port, setup_logging_to(port), window_spec());
  window.downloads().add(Big);
  port.log.clear();
  window.request_close(true);
  EXPECT_TRUE(window.closing_for_quit());
  ASSERT_TRUE(port.answer_question(true));
  EXPECT_FALSE(window.closing_for_quit());
  EXPECT_EQ(port.log, (Lines{kAsksDownloads, "kept"}));
}

}  // namespace
}  // namespace shell
