#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/bridge_protocol.hpp"
#include "shell/invocation.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/unique_function.hpp"
#include "shell/view_recovery.hpp"

namespace shell {

class Runtime;
class RuntimeHost;

// What every web view of the program shares, whichever engine shows it: one derivation from
// the configuration and the shell, so that the backends cannot drift apart.
struct WebViewSetup {
  std::string packaged_url;  // loaded when a window has no address of its own
  std::string page_scripts;  // the plug-ins' scripts, added after the bridge's
  RecoveryPages pages;       // the program's pages for failed loads and ended web processes
  bool automation = false;   // web views may be driven by a test session (WebDriver)
  NavigationPolicy::Origins origins;                     // where the pages may take a window
  std::vector<std::string> opener_patterns;              // what may go to the default handler
  std::function<void(const std::string&)> open_outside;  // hands an address to it
  std::function<void()> quit;                            // as the tray's "Quit"
  // The page bridge: whether a page may call in (asked before a message is decoded), the
  // decoded call handed on, and the main thread the answers are settled on.
  std::function<bool(const Sender&)> allows;
  std::function<void(const Sender&, BridgeCall, Responder)> invoke;
  std::function<bool(UniqueFunction<void()>)> post;
  std::function<bool()> is_main_thread;

  // The first page of a window asked to show `url` (empty: the packaged page).
  const std::string& start_url(const std::string& url) const {
    return url.empty() ? packaged_url : url;
  }
};

// The packaged page, or in a build configured for development the development server's.
std::string packaged_page_url(const Config& config);

// The setup of `runtime`'s web views; both must outlive what it holds.
WebViewSetup derive_web_view_setup(RuntimeHost& host, Runtime& runtime);

}  // namespace shell
