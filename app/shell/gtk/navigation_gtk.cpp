#include "navigation_gtk.hpp"

#include <utility>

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

// WebKitGTK 4.1 names no frame for a navigation, so every one is judged as the main frame's
// would be. A middle click, or Ctrl or Shift held, is the browser's "open in a new window".
NavigationRequest request_of(WebKitWebView* view, WebKitNavigationAction* action) {
  NavigationRequest request;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  request.url = uri != nullptr ? uri : "";
  request.cause = cause_of(webkit_navigation_action_get_navigation_type(action));
  request.user_gesture = webkit_navigation_action_is_user_gesture(action) != FALSE;
  request.redirect = webkit_navigation_action_is_redirect(action) != FALSE;
  request.frame = FrameTarget::unknown;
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

}  // namespace

GtkNavigation::GtkNavigation(WebKitWebView* view, NavigationPolicy policy,
                             std::function<void(const std::string&)> open_outside)
    : view_(view), policy_(std::move(policy)), open_outside_(std::move(open_outside)) {
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
}

GtkNavigation::~GtkNavigation() {
  g_signal_handlers_disconnect_by_data(view_, this);
}

void GtkNavigation::load(const std::string& url, AddressUse use) {
  policy_.program_opens(url, use);
  webkit_web_view_load_uri(view_, url.c_str());
}

// Only to places the policy lets the window return to: never back to the packaged page once
// the web app is shown, nor to an address that admitted one visit.
void GtkNavigation::go_back() {
  go(webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(view_)));
}

void GtkNavigation::go_forward() {
  go(webkit_back_forward_list_get_forward_item(webkit_web_view_get_back_forward_list(view_)));
}

void GtkNavigation::go(WebKitBackForwardListItem* item) {
  if (item == nullptr || !policy_.may_return_to(webkit_back_forward_list_item_get_uri(item)))
    return;
  webkit_web_view_go_to_back_forward_list_item(view_, item);
}

void GtkNavigation::reload() {
  const char* current = webkit_web_view_get_uri(view_);
  if (current == nullptr) return;
  auto address = policy_.reload_address(current);
  if (address == current)
    webkit_web_view_reload(view_);
  else
    load(address);
}

gboolean GtkNavigation::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer self) {
  auto& navigation = *static_cast<GtkNavigation*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  auto request = request_of(view, action);
  auto verdict = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                     ? navigation.policy_.new_window(request)
                     : navigation.policy_.navigation(request);
  if (verdict.verdict == NavigationDecision::Verdict::proceed) return FALSE;
  navigation.carry_out(decision, verdict);
  return TRUE;
}

void GtkNavigation::carry_out(WebKitPolicyDecision* decision, const NavigationDecision& verdict) {
  webkit_policy_decision_ignore(decision);
  using Verdict = NavigationDecision::Verdict;
  if (verdict.verdict == Verdict::open_outside) open_outside_(verdict.address);
  if (verdict.verdict == Verdict::load_instead) load(verdict.address);
}

void GtkNavigation::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  static_cast<GtkNavigation*>(self)->policy_.committed(uri != nullptr ? uri : "");
}

}  // namespace shell::gtk
