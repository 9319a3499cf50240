#pragma once

#include <webkit2/webkit2.h>

#include <expected>
#include <functional>
#include <string>

#include "shell/bridge_protocol.hpp"
#include "shell/unique_function.hpp"

namespace shell::gtk {

// Reads {cmd, args: JSON text} or {cmd, bytes: [byte values]} as the page script posts it.
std::expected<BridgeCall, std::string> decode_message(JSCValue* message);
// The message's command name, or empty.
std::string command_name(JSCValue* message);

// What the bridge needs from the window that hosts the web view.
struct BridgeEndpoint {
  WebKitWebView* view = nullptr;
  // The committed address of the page that is showing now.
  std::function<std::string()> page_url;
  // Whether the page may call in at all; asked before a message is decoded.
  std::function<bool(const Sender&)> allows;
  // Hands a decoded call on; the responder settles the page's promise.
  std::function<void(const Sender&, BridgeCall, Responder)> invoke;
  // Runs a task on the main thread; false when the loop has ended.
  std::function<bool(UniqueFunction<void()>)> post;
  std::function<bool()> is_main_thread;
};

// Adds the bridge script and the given extra scripts to every page of the manager and
// answers the page's calls. The endpoint must outlive the manager's signal handlers.
void install_bridge(WebKitUserContentManager* manager, BridgeEndpoint& endpoint,
                    const std::string& extra_scripts);

}  // namespace shell::gtk
