// The command bridge of one web view: the page's messages to the reply-capable handler,
// answered with JSON text or a rejection text.
#pragma once

#import <WebKit/WKUserContentController.h>

#include <functional>
#include <string>

#include "objc_ptr.hpp"
#include "shell/bridge_protocol.hpp"
#include "shell/unique_function.hpp"

@class QVBridgeHandler;

namespace shell::cocoa {

// What the bridge needs from the window that hosts the web view.
struct BridgeEndpoint {
  // Whether the page may call in at all; asked before a message is decoded.
  std::function<bool(const Sender&)> allows;
  // Hands a decoded call on; the responder settles the page's promise.
  std::function<void(const Sender&, BridgeCall, Responder)> invoke;
  // Runs a task on the main thread; false when the loop has ended.
  std::function<bool(UniqueFunction<void()>)> post;
  std::function<bool()> is_main_thread;
};

// Adds the bridge's scripts and the given extra scripts at document start of every page of
// the controller, and answers the page's calls. The endpoint must stay alive until
// remove_bridge is called with the handler returned here.
ObjcPtr<QVBridgeHandler*> install_bridge(WKUserContentController* controller,
                                         const BridgeEndpoint& endpoint,
                                         const std::string& extra_scripts);

// Messages that arrive afterwards no longer reach the endpoint.
void remove_bridge(WKUserContentController* controller, QVBridgeHandler* handler);

}  // namespace shell::cocoa
