#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/config.hpp"
#include "shell/invocation.hpp"
#include "shell/types.hpp"
#include "shell/unique_function.hpp"

namespace shell {

// Emitted (empty payload, main thread) when the user asks for the application again while
// it runs with no window in sight: a click on its Dock icon on macOS.
inline constexpr std::string_view kReopenEvent = "app://reopen";

// Emitted (empty payload, any thread) when the user signs out of the service: what sites were
// allowed or refused is forgotten with the session.
inline constexpr std::string_view kSignedOutEvent = "app://signed-out";

// How a launch through the default handler ended: nothing, or the failure's text.
using Opened = UniqueFunction<void(std::expected<void, std::string>)>;

// What a backend can ask of the neutral shell.
class RuntimeHost {
 public:
  virtual ~RuntimeHost() = default;
  virtual const Config& config() const = 0;
  // Scripts to add to every page (the bridge's own script comes first, from the backend).
  virtual std::string page_scripts() const = 0;
  // Whether a page may call into the program at all; the backends ask before they read a
  // message, so a page that may not gets nothing decoded, however much it posts.
  virtual bool sender_allowed(const Sender& sender) const = 0;
  // A page invoked a command; the responder settles it (the backend marshals the reply).
  virtual void invoke_from_page(const Sender& sender, std::string command, Payload payload,
                                Responder responder) = 0;
  virtual PackagedResponse serve_packaged(std::string_view request_url) const = 0;
  // The application, for handlers the backend calls (the tray menu's).
  virtual AppHandle handle() = 0;
  // The system asked the running process to open these addresses (macOS hands deep links
  // to the process that registered their scheme); the plug-ins announce what is theirs.
  virtual void open_urls(const std::vector<std::string>& urls) = 0;
  // The user asked for the application again with no window in sight; announced as
  // kReopenEvent.
  virtual void reopen() = 0;
  // Runs the shell's clean-up now (main thread, once), for a system that ends the process
  // itself once it has been told it may (AppKit's terminate:); the backend has stopped
  // running posted tasks first, so nothing the clean-up waits for waits for the main thread.
  virtual void cleanup() = 0;
};

// One backend (GTK + WebKitGTK here, AppKit + WKWebView on macOS, in-memory for tests).
// Window and tray operations are only called on the main thread.
class Runtime {
 public:
  virtual ~Runtime() = default;

  // Called while the application is built, after the plug-ins have initialised.
  virtual std::expected<void, std::string> init(RuntimeHost& host) = 0;
  // Runs the event loop on the calling thread: calls on_ready once the loop runs, then
  // loops until quit(); returns the exit code.
  virtual int run(std::function<void()> on_ready) = 0;
  // Queues a task for the main thread; false when the loop has ended.
  virtual bool post(UniqueFunction<void()> task) = 0;
  virtual bool is_main_thread() const = 0;
  virtual void quit(int code) = 0;
  // The user asked the program to end (Quit): each window is closed as its close button
  // would, its downloads and its page asked first, and the loop ends with `code` once they
  // all have closed. A window kept open keeps the program.
  virtual void request_quit(int code) { quit(code); }

  virtual bool has_window(std::string_view label) = 0;
  virtual std::expected<void, std::string> show_window(std::string_view label) = 0;
  virtual std::expected<void, std::string> focus_window(std::string_view label) = 0;
  // `use`: whether the address may be loaded again (see AddressUse).
  virtual std::expected<void, std::string> navigate_window(std::string_view label,
                                                           const std::string& url,
                                                           AddressUse use) = 0;
  virtual std::expected<void, std::string> create_window(const WindowSpec& wanted) = 0;

  virtual std::expected<MenuItem, std::string> create_menu_item(MenuItem item) { return item; }
  virtual std::expected<Menu, std::string> create_menu(Menu menu) { return menu; }
  virtual std::expected<void, std::string> create_tray(TraySpec wanted) = 0;

  // Starts handing an address to the system's default handler and returns at once. The
  // main loop keeps running meanwhile; done is called exactly once, on the main thread,
  // when the launch has answered, failed or given up.
  virtual void open_with_default_handler(const std::string& address, Opened done) = 0;
};

}  // namespace shell
