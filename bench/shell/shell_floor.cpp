// The floor the shell is measured against: a bare GTK window with one WebKitGTK web view,
// a reply-capable message handler that answers the page's start-up commands with constants,
// and the page files served straight from a folder. With --automation after the folder, the
// benchmark drives it exactly as it drives the program; without, it is started as a user would
// start it. With --sandbox, its web process runs in the engine's sandbox, as the program's
// does where the system can give it.
// Given an http or https address instead of a folder, it opens that address directly, as a
// bare web view opening the web app.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string page_dir;

// The program's start trace, with the same steps where the floor has them, so the benchmark
// can set the two starts side by side.
void trace(const char* step) {
  const char* wanted = std::getenv("QUORVEL_TRACE_START");
  if (wanted == nullptr || *wanted == '\0') return;
  using std::chrono::duration, std::chrono::steady_clock;
  std::fprintf(stderr, "quorvel-desktop: start trace: %.3f %s\n",
               duration<double, std::milli>(steady_clock::now().time_since_epoch()).count(), step);
  std::fflush(stderr);
}

const char* content_type(const std::string& path) {
  if (path.ends_with(".html")) return "text/html";
  if (path.ends_with(".js")) return "text/javascript";
  if (path.ends_with(".css")) return "text/css";
  if (path.ends_with(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  std::ifstream file(page_dir + path, std::ios::binary);
  if (!file) path = "/index.html", file.open(page_dir + path, std::ios::binary);
  std::string body((std::istreambuf_iterator<char>(file)), {});
  GInputStream* stream =
      g_memory_input_stream_new_from_data(g_memdup2(body.data(), body.size()), body.size(), g_free);
  webkit_uri_scheme_request_finish(request, stream, body.size(), content_type(path));
  g_object_unref(stream);
}

// What the sign-in page needs to reach its sign-in form, answered as the program answers
// without a service: the configuration, a failed update check, no saved session.
const char* canned_reply(const char* command) {
  if (std::strcmp(command, "get_config") == 0)
    return R"({"value":{"appUrl":"http://127.0.0.1:9","apiUrl":"http://127.0.0.1:9/api/desktop/v1","version":"0.1.0","platform":"linux-x86_64"}})";
  if (std::strcmp(command, "get_session") == 0) return R"({"value":null})";
  if (std::strcmp(command, "check_update") == 0) return R"({"error":"unreachable"})";
  return R"({"value":{"a":1}})";
}

gboolean answer(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                gpointer) {
  JSCValue* command = jsc_value_object_get_property(message, "cmd");
  char* name = jsc_value_to_string(command);
  JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), canned_reply(name));
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
  g_free(name);
  g_object_unref(command);
  return TRUE;
}

WebKitWebView* view;

// The same line the program logs, so the benchmark can time both starts without WebDriver.
void load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  trace(event == WEBKIT_LOAD_STARTED      ? "load started"
        : event == WEBKIT_LOAD_REDIRECTED ? "load redirected"
        : event == WEBKIT_LOAD_COMMITTED  ? "load committed"
                                          : "load finished");
  static bool first = true;
  if (event != WEBKIT_LOAD_COMMITTED || !first) return;
  first = false;
  g_log("floor", G_LOG_LEVEL_DEBUG, "first page committed");
}

WebKitWebView* hand_view(WebKitAutomationSession*, gpointer) {
  return view;
}

void started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "floor");
  webkit_application_info_set_version(info, 1, 0, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(hand_view), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  page_dir = argv[1];
  bool automation = false;
  bool sandbox = false;
  for (int i = 2; i < argc; ++i) {
    automation = automation || std::strcmp(argv[i], "--automation") == 0;
    sandbox = sandbox || std::strcmp(argv[i], "--sandbox") == 0;
  }
  const bool address = page_dir.starts_with("http://") || page_dir.starts_with("https://");
  trace("run");
  gtk_init(nullptr, nullptr);
  trace("toolkit ready");
  WebKitWebContext* context = webkit_web_context_new();
  trace("web context made");
  webkit_web_context_set_sandbox_enabled(context, sandbox);
  webkit_web_context_register_uri_scheme(context, "floor", serve, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), "floor");
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(started), nullptr);
  }

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  // The page's commands go through the message handler, so the page reaches its sign-in form
  // as it does in the program, and both sides pay for a bridge.
  WebKitUserScript* script = webkit_user_script_new(
      "window.quorvelShell = { invoke: (cmd, args) => window.webkit.messageHandlers.floor"
      "  .postMessage({ cmd, args: JSON.stringify(args ?? {}) }).then((text) => {"
      "    const reply = JSON.parse(text);"
      "    if ('error' in reply) throw new Error(reply.error);"
      "    return reply.value; }) };",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
      nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  g_signal_connect(manager, "script-message-with-reply-received", G_CALLBACK(answer), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "floor", nullptr);
  view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", manager,
                   "is-controlled-by-automation", automation ? TRUE : FALSE, nullptr));
  g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 840);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(view, address ? page_dir.c_str() : "floor://localhost/index.html");
  trace("first load asked");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
