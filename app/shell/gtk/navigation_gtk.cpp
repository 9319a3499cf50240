#include "navigation_gtk.hpp"

#include <memory>
#include <utility>

#include "gobject_ptr.hpp"
#include "shell/download_policy.hpp"

namespace shell::gtk {

namespace {

NavigationCause cause_of(WebKitNavigationType type) {
  switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
      return NavigationCause::link;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
      return NavigationCause::form;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
      return NavigationCause::back_forward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD:
      return NavigationCause::reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
      return NavigationCause::form_resubmit;
    default:
      return NavigationCause::other;
  }
}

// WebKitGTK 4.1 names no frame for a navigation, neither the one it is for nor the one that
// started it: both are unknown here, and the controller finds out when it matters. A middle click,
// or Ctrl or Shift held, is the browser's "open in a new window".
NavigationRequest request_of(WebKitWebView* view, WebKitNavigationAction* action) {
  NavigationRequest request;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  request.url = uri != nullptr ? uri : "";
  request.cause = cause_of(webkit_navigation_action_get_navigation_type(action));
  request.user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
  request.redirect = webkit_navigation_action_is_redirect(action) != FALSE;
  request.frame = FrameTarget::unknown;
  request.source = FrameSource::unknown;
  guint modifiers = webkit_navigation_action_get_modifiers(action);
  request.new_window_keys = webkit_navigation_action_get_mouse_button(action) == 2 ||
                            (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
  // A load asked for through the API (webkit_web_view_load_uri, a WebDriver session's
  // navigation) is the view's address from the moment it is asked for; a page's own
  // navigation becomes it only once it starts.
  const char* shown = webkit_web_view_get_uri(view);
  request.from_embedder = request.cause == NavigationCause::other && !request.redirect &&
                          !request.user_gesture && shown != nullptr && request.url == shown;
  return request;
}

// Whether the response becomes a download rather than the page, as the download handler of
// decide-policy will decide it.
bool becomes_download(WebKitResponsePolicyDecision* decision, const char* uri) {
  ResponseFacts facts;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
    if (const char* disposition = soup_message_headers_get_one(headers, "Content-Disposition"))
      facts.content_disposition = disposition;
  }
  facts.engine_can_show = webkit_response_policy_decision_is_mime_type_supported(decision) != FALSE;
  facts.local_document_in_main_frame = is_local_document(uri);
  return decide_response(facts) == ResponseChoice::download;
}

// The main frame's own response decides whether its document arrives, whatever the
// navigation's question guessed about its frame. Other frames' responses, and what goes on,
// are left to the other handlers of decide-policy.
gboolean decide_response_of(WindowController& controller, WebKitPolicyDecision* decision) {
  auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (webkit_response_policy_decision_is_main_frame_main_resource(response_decision) == FALSE)
    return FALSE;
  const char* uri =
      webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response_decision));
  std::string address = uri != nullptr ? uri : "";
  if (controller.main_frame_response(address, becomes_download(response_decision, address.c_str())))
    return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The engine's side of one navigation decision: answered inside the signal (FALSE lets the
// other handlers and the engine's default go on) or, once held, on the decision itself.
struct HeldDecision {
  GObjectPtr<WebKitPolicyDecision> decision;
  bool in_signal = true;
  bool proceed_now = false;
};

}  // namespace

GtkNavigation::GtkNavigation(WebKitWebView* view, WindowController& controller,
                             NavigationGestures& gestures)
    : view_(view), controller_(controller), gestures_(gestures) {
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
}

GtkNavigation::~GtkNavigation() {
  g_signal_handlers_disconnect_by_data(view_, this);
}

gboolean GtkNavigation::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer self) {
  auto& navigation = *static_cast<GtkNavigation*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
    return decide_response_of(navigation.controller_, decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  auto request = request_of(view, action);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    navigation.controller_.new_window(request);
    return TRUE;
  }
  // A load the program asked for (its own navigate) is not the page's either.
  navigation.gestures_.seen(request.url, request.user_gesture || request.from_embedder);
  auto held = std::make_shared<HeldDecision>(GObjectPtr<WebKitPolicyDecision>::share(decision));
  navigation.controller_.navigation(std::move(request), [held](bool proceed) {
    if (held->in_signal && proceed) {
      held->proceed_now = true;
      return;
    }
    if (proceed)
      webkit_policy_decision_use(held->decision.get());
    else
      webkit_policy_decision_ignore(held->decision.get());
  });
  held->in_signal = false;
  return held->proceed_now ? FALSE : TRUE;
}

// A new window asked for without a policy question first: a script's window.open and the
// context menu's "Open Link in New Window". Only the user's own requests get here: the engine
// refuses a script's window without the user's click first
// ("javascript-can-open-windows-automatically" is off). No window is made.
GtkWidget* GtkNavigation::on_create(WebKitWebView* view, WebKitNavigationAction* action,
                                    gpointer self) {
  static_cast<GtkNavigation*>(self)->controller_.window_wanted(request_of(view, action));
  return nullptr;
}

}  // namespace shell::gtk
