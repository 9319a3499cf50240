#pragma once

#include <string>
#include <vector>

#include "shell/types.hpp"

namespace shell {

// What set a navigation going, as the engines tell it.
enum class NavigationCause { link, form, back_forward, reload, form_resubmit, other };

// The frame a navigation is for. `unknown` where the engine does not say (WebKitGTK 4.1's
// navigation actions name no frame); it is judged as the main frame would be.
enum class FrameTarget { main, sub, unknown };

// The frame whose page started a navigation, where the engine says (WebKitGTK's navigation
// actions do not; WKNavigationAction.sourceFrame does).
enum class FrameSource { main, frame, unknown };

// One navigation the engine asks about, in neutral terms.
struct NavigationRequest {
  std::string url;
  NavigationCause cause = NavigationCause::other;
  // The user's own click, key or form submission set it going (the engine's user gesture).
  bool user_gesture = false;
  // A server's answer redirected the navigation here.
  bool redirect = false;
  FrameTarget frame = FrameTarget::main;
  // A link followed with a browser's "new window" key or button (Ctrl, Shift or the middle
  // button; Command on a Mac).
  bool new_window_keys = false;
  // The engine says its embedder asked for this load through its API (a load the program or
  // a driving test session made), not the page.
  bool from_embedder = false;
  FrameSource source = FrameSource::main;
  // The origin of the frame that started it (scheme://host[:port]), for FrameSource::frame.
  std::string source_origin = {};
};

// What the policy needs to know before it can decide: a script run in the main frame, in the
// world named (one of the program's own, out of the page's reach; empty for the page's own
// world), whose answer is true or not.
struct NavigationQuestion {
  // What it asks: whether a frame of the document is on its first load of the address, or
  // whether the user's focus is inside a frame of another origin.
  enum class Asks { first_frame_load, focus_in_foreign_frame };
  Asks asks = Asks::first_frame_load;
  std::string world;
  std::string script;
  bool operator==(const NavigationQuestion&) const = default;
};

struct NavigationDecision {
  enum class Verdict {
    proceed,       // the window loads it
    open_outside,  // the system's default handler gets `address`; the window stays
    load_instead,  // the window loads `address` instead (a fresh start for a spent address)
    refuse,        // nothing happens
    ask,           // the engine holds the navigation until `question` is answered (answered)
  };
  Verdict verdict = Verdict::refuse;
  std::string address = {};
  NavigationQuestion question = {};
  bool operator==(const NavigationDecision&) const = default;
};

// Where the pages a window shows may take it: one table for every backend, which only
// translates its engine's questions into these calls and carries out the answers.
//
// - The main frame shows the packaged page, the web app's origin, the program's own pages
//   (shown under the address they stand for), the development origin in a development build,
//   and whatever the program itself opens (`program_opens`: the web app after sign-in, deep
//   links, later starts).
// - A navigation that page content starts towards any other origin does not happen in the
//   window. Started by the user (a link clicked, a form submitted), a web, mailto: or tel:
//   address goes to the system's default handler, as the opener would send it; started by
//   anything else (a script, a timer, a refresh) it is refused.
// - A server redirect to another origin leaves the window too (a sign-in or payment host):
//   the system browser takes it, as native programs hand sign-in to the browser, and the
//   way back is a link of the program's own scheme.
// - Frames inside a page are that page's own business. Where the engine does not say which
//   frame a navigation is for, one the page started by itself that the main frame could not
//   take is held while the page's document is asked whether one of its frames loads that
//   address for the first time (a cross-origin embed's first load); it proceeds as the frame's
//   if so. That answer only lets a frame's first load go on: a document for the main frame is
//   judged again when its response arrives (main_frame_response), and one from a place the
//   window may not show is never committed, so no frame's page ever replaces the web app.
//   One the user set going is refused while the user's focus is inside a frame of another
//   origin (the click was the frame's), judged as the main frame's otherwise.
// - A frame of another origin never moves the main window (its top.location, its links with
//   target=_top) and gets nothing by trying: no default handler, no download. A frame of the
//   web app's own origin may do what the web app may. about:blank and about:srcdoc are the
//   main frame's only where the program put them.
// - The way back never leads to the packaged page once the window has left it, nor to an
//   address that could only be used once; reloading such an address starts again from the
//   packaged page, which asks the service for a fresh one.
// - A request for a new window that the user made opens in the system's default handler;
//   one the user did not make is refused. No window is ever made for a page.
class NavigationPolicy {
 public:
  struct Origins {
    std::string packaged;  // scheme://host of the packaged page
    std::string web_app;   // the web app's origin
    std::string dev;       // the development page's origin; empty in other builds
  };

  // `start_url`: the window's own first page (the packaged page, or the development page),
  // where a spent address starts again. `opener_patterns`: the addresses that may go to the
  // system's default handler ("https://*").
  NavigationPolicy(Origins origins, std::string start_url,
                   std::vector<std::string> opener_patterns);

  // The program is about to load `url` into the window.
  void program_opens(const std::string& url, AddressUse use = AddressUse::lasting);
  // The program is about to show a page of its own under `url` (the unreachable page): that
  // commit does not use up an address that admits one visit.
  void program_shows_own_page(const std::string& url);
  // A load of the main frame started at `url` (the engine's provisional address).
  void main_load_started(const std::string& url);
  // The main frame committed `url`. False when it is a place the window may not show, which
  // an engine let through without asking (the window then goes back to where it may be).
  bool committed(const std::string& url);

  // The main frame's document is about to arrive from `url` (after any redirects); `download`:
  // the response becomes a download rather than the window's page. True lets it go on.
  bool main_frame_response(const std::string& url, bool download) const;
  // Where the window goes instead of a page it may not show: the last place it could.
  std::string way_back() const;

  NavigationDecision navigation(const NavigationRequest& request);
  // The answer to the question `asked` about `request`: the decision itself, or another
  // question.
  NavigationDecision answered(
      NavigationRequest request, bool answer,
      NavigationQuestion::Asks asked = NavigationQuestion::Asks::first_frame_load);
  NavigationDecision new_window(const NavigationRequest& request) const;

  // Whether the history entry at `url` is a place the window may go back (or forward) to.
  bool may_return_to(const std::string& url) const;
  // What to load to show `url` again (a reload, a recovery): the address itself, or the start
  // page for an address that could only be used once.
  std::string reload_address(const std::string& url) const;

 private:
  enum class Place { packaged, web_app, blank, other };

  NavigationDecision judge(const NavigationRequest& request);
  Place place_of(const std::string& url) const;
  NavigationDecision outside(const std::string& url) const;
  bool take_program_opening(const std::string& url);
  bool may_show(const std::string& address) const;
  bool foreign_frame(const NavigationRequest& request) const;

  Origins origins_;
  std::string start_url_;
  std::vector<std::string> opener_patterns_;
  std::vector<std::string> program_opened_;  // awaiting the engine's question, oldest first
  std::vector<std::string> once_;            // addresses the program opened for one use
  std::vector<std::string> spent_;           // those of them a page of theirs committed at
  std::string own_page_;                     // the program's own page about to commit here
  std::string current_;                      // the main frame's committed address
  std::string last_shown_;                   // the last committed address the window may show
  std::vector<std::string> expected_;        // program's loads awaiting their commit
  std::vector<std::string> frame_admitted_;  // let through only as a frame's own load
  bool main_load_from_frame_ = false;        // the main frame's load is one of those
};

}  // namespace shell
