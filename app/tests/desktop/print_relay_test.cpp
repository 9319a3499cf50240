// The script that relays a page's window.print() to the program (the macOS window prints for
// it), run by a real engine: WebKitGTK has the same message handlers (window.webkit.
// messageHandlers) and the same main-frame-only user scripts as WKWebView.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <string>

#include "gobject_ptr.hpp"
#include "shell/print_relay.hpp"

namespace quorvel {
namespace {

using shell::gtk::GObjectPtr;

struct Seen {
  int relayed = 0;    // messages to the print handler
  int engine = 0;     // the engine's own print requests (its print dialog)
  bool done = false;  // the page said it has finished
};

// A web view with the relay as the program adds it: the page's world, top frame only, at the
// document's start.
class PrintRelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    manager_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    WebKitUserScript* script =
        webkit_user_script_new(shell::kPrintRelayScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager_.get(), script);
    webkit_user_script_unref(script);
    ASSERT_TRUE(webkit_user_content_manager_register_script_message_handler(manager_.get(),
                                                                            shell::kPrintHandler));
    ASSERT_TRUE(
        webkit_user_content_manager_register_script_message_handler(manager_.get(), "done"));
    g_signal_connect(manager_.get(),
                     (std::string("script-message-received::") + shell::kPrintHandler).c_str(),
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*,
                                    Seen* seen) { ++seen->relayed; }),
                     &seen_);
    g_signal_connect(manager_.get(), "script-message-received::done",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*,
                                    Seen* seen) { seen->done = true; }),
                     &seen_);
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(manager_.get()));
    g_object_ref_sink(view_);
    // Handled here: the engine would otherwise open its print dialog.
    g_signal_connect(view_, "print",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation*, Seen* seen) {
                       ++seen->engine;
                       return gboolean(TRUE);
                     }),
                     &seen_);
  }

  void TearDown() override {
    if (view_ != nullptr) g_object_unref(view_);
  }

  // Loads the page and runs the loop until it says it is done (or ten seconds pass).
  bool run_page(const std::string& html) {
    webkit_web_view_load_html(view_, html.c_str(), "https://page.test/");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!seen_.done && std::chrono::steady_clock::now() < deadline)
      g_main_context_iteration(nullptr, TRUE);
    return seen_.done;
  }

  GObjectPtr<WebKitUserContentManager> manager_;
  WebKitWebView* view_ = nullptr;
  Seen seen_;
};

const char* const kDone = "window.webkit.messageHandlers.done.postMessage('')";

TEST_F(PrintRelayTest, ThePagesPrintReachesTheHandlerOncePerCallAndNeverTheEngine) {
  ASSERT_TRUE(run_page(std::string("<script>print(); window.print(); ") +
                       // A page that later takes window.webkit away still prints.
                       "const done = window.webkit.messageHandlers.done;"
                       "delete window.webkit; window.webkit = {}; print();"
                       "done.postMessage('');</script>"));
  EXPECT_EQ(seen_.relayed, 3);
  EXPECT_EQ(seen_.engine, 0);
}

// The relay is the top frame's alone: a frame's own print() is the engine's, as in a browser,
// and posts nothing. The engine's print request is answered before print() returns, so the
// page's message after it comes once it has been seen.
TEST_F(PrintRelayTest, AFramesPrintStaysTheEngines) {
  ASSERT_TRUE(run_page(std::string("<iframe srcdoc=\"<p>frame</p>\"></iframe><script>") +
                       "onload = () => { frames[0].print(); " + kDone + "; };</script>"));
  EXPECT_EQ(seen_.relayed, 0);
  EXPECT_EQ(seen_.engine, 1);
}

}  // namespace
}  // namespace quorvel
