#pragma once

namespace shell {

// The page's window.print(), for an engine that tells the program nothing of it (WKWebView):
// this script, added to the page's own world in main frames at the document's start, puts in
// its place a message to the handler of this name, registered for that alone, which prints
// as the window's Print command does. Frames keep the engine's print(). The handler is taken
// when the document starts, so a page that later changes window.webkit does not change it.
inline constexpr const char* kPrintHandler = "quorvelPrint";
inline constexpr const char* kPrintRelayScript = R"js((() => {
  const relay = window.webkit.messageHandlers.quorvelPrint;
  window.print = function print() {
    relay.postMessage("print");
  };
})();)js";

}  // namespace shell
