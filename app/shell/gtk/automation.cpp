#include "automation.hpp"

#include <charconv>
#include <memory>

namespace shell::gtk {

namespace {

struct AutomationState {
  std::string name;
  std::string version;
  std::function<WebKitWebView*()> main_view;
};

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<AutomationState*>(data)->main_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* state = static_cast<AutomationState*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, state->name.c_str());
  guint64 parts[3] = {0, 0, 0};
  const char* next = state->version.data();
  const char* end = next + state->version.size();
  for (auto& part : parts) {
    next = std::from_chars(next, end, part).ptr;
    if (next != end && *next == '.') ++next;
  }
  webkit_application_info_set_version(info, parts[0], parts[1], parts[2]);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), state);
}

void free_state(gpointer data, GClosure*) {
  delete static_cast<AutomationState*>(data);
}

}  // namespace

bool automation_supported() {
#ifdef QUORVEL_AUTOMATION
  return true;
#else
  return false;
#endif
}

void allow_automation(WebKitWebContext* context, std::string name, std::string version,
                      std::function<WebKitWebView*()> main_view) {
  if (!automation_supported()) return;
  webkit_web_context_set_automation_allowed(context, TRUE);
  auto* state = new AutomationState{std::move(name), std::move(version), std::move(main_view)};
  g_signal_connect_data(context, "automation-started", G_CALLBACK(on_automation_started), state,
                        free_state, GConnectFlags(0));
}

}  // namespace shell::gtk
