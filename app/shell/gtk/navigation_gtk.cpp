#include "navigation_gtk.hpp"

#include <memory>
#include <utility>

#include "shell/page_script.hpp"
#include "shell/scheme_link.hpp"

namespace shell::gtk {

namespace {

// Run in a world of its own, out of the page's reach: whether an element of the main
// document loads `address` as its frame.
constexpr std::string_view kFrameQuestion = R"js((() => {
  const address = __ADDRESS__;
  return [...document.querySelectorAll("iframe, frame")].some((frame) => frame.src === address);
})())js";
constexpr const char* kQuestionWorld = "quorvel-navigation";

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

// WebKitGTK 4.1 names no frame for a navigation: it is unknown here, and found out below when
// it matters. A middle click, or Ctrl or Shift held, is the browser's "open in a new window".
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
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
}

GtkNavigation::~GtkNavigation() {
  g_cancellable_cancel(cancel_.get());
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
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    auto verdict = navigation.policy_.new_window(request);
    navigation.carry_out(decision, verdict);
    navigation.offer_scheme_link(request, verdict);
    return TRUE;
  }
  // A redirect while no load of the main frame runs is a frame's own.
  if (request.redirect && !navigation.main_loading_) request.frame = FrameTarget::sub;
  auto verdict = navigation.policy_.navigation(request);
  if (verdict.verdict == NavigationDecision::Verdict::proceed) return FALSE;
  // The engine does not say which frame a navigation is for: one that a page started by
  // itself may be a frame's first load (a cross-origin embed), which the page decides on.
  // The page's document is asked whether one of its frames loads that address; meanwhile
  // the engine waits for the answer.
  if (verdict.verdict == NavigationDecision::Verdict::refuse && !request.user_gesture &&
      !request.redirect && request.cause == NavigationCause::other) {
    navigation.ask_whether_frame(decision, std::move(request));
    return TRUE;
  }
  navigation.carry_out(decision, verdict);
  navigation.offer_scheme_link(request, verdict);
  return TRUE;
}

void GtkNavigation::offer_scheme_link(const NavigationRequest& request,
                                      const NavigationDecision& verdict) {
  if (scheme_link_ && offers_scheme_link(request, verdict)) scheme_link_(request.url);
}

// A new window asked for without a policy question first: a script's window.open and the
// context menu's "Open Link in New Window". Only the user's own requests get here: the engine
// refuses a script's window without the user's click first
// ("javascript-can-open-windows-automatically" is off). The same row decides, and no window
// is made.
GtkWidget* GtkNavigation::on_create(WebKitWebView* view, WebKitNavigationAction* action,
                                    gpointer self) {
  auto& navigation = *static_cast<GtkNavigation*>(self);
  auto request = request_of(view, action);
  request.user_gesture = true;
  auto verdict = navigation.policy_.new_window(request);
  if (verdict.verdict == NavigationDecision::Verdict::open_outside)
    navigation.open_outside_(verdict.address);
  navigation.offer_scheme_link(request, verdict);
  return nullptr;
}

struct GtkNavigation::FrameQuestion {
  GtkNavigation* owner;  // valid unless the question was cancelled
  GObjectPtr<WebKitPolicyDecision> decision;
  NavigationRequest request;
};

void GtkNavigation::ask_whether_frame(WebKitPolicyDecision* decision, NavigationRequest request) {
  std::string script(kFrameQuestion);
  std::size_t from = 0;
  put_in_place(script, from, "__ADDRESS__", script_value(request.url));
  auto* question = new FrameQuestion{this, GObjectPtr<WebKitPolicyDecision>::share(decision),
                                     std::move(request)};
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, kQuestionWorld, nullptr,
                                      cancel_.get(), on_frame_answer, question);
}

void GtkNavigation::on_frame_answer(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<FrameQuestion> question(static_cast<FrameQuestion*>(data));
  GError* error = nullptr;
  JSCValue* answer =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  bool frame = answer != nullptr && jsc_value_is_boolean(answer) && jsc_value_to_boolean(answer);
  if (answer != nullptr) g_object_unref(answer);
  bool gone = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error != nullptr) g_error_free(error);
  if (gone) {
    webkit_policy_decision_ignore(question->decision.get());
    return;
  }
  auto& navigation = *question->owner;
  if (frame) question->request.frame = FrameTarget::sub;
  auto verdict = navigation.policy_.navigation(question->request);
  if (verdict.verdict == NavigationDecision::Verdict::proceed) {
    webkit_policy_decision_use(question->decision.get());
    return;
  }
  navigation.carry_out(question->decision.get(), verdict);
}

void GtkNavigation::carry_out(WebKitPolicyDecision* decision, const NavigationDecision& verdict) {
  webkit_policy_decision_ignore(decision);
  using Verdict = NavigationDecision::Verdict;
  if (verdict.verdict == Verdict::open_outside) open_outside_(verdict.address);
  if (verdict.verdict == Verdict::load_instead) load(verdict.address);
}

void GtkNavigation::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto& navigation = *static_cast<GtkNavigation*>(self);
  if (event == WEBKIT_LOAD_STARTED) navigation.main_loading_ = true;
  if (event != WEBKIT_LOAD_COMMITTED) return;
  navigation.main_loading_ = false;
  const char* uri = webkit_web_view_get_uri(view);
  navigation.policy_.committed(uri != nullptr ? uri : "");
}

// A main-frame load that failed ends too; the page shown stays where it was.
gboolean GtkNavigation::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*,
                                       gpointer self) {
  static_cast<GtkNavigation*>(self)->main_loading_ = false;
  return FALSE;
}

}  // namespace shell::gtk
