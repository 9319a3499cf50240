/*
 * Connects what pages ask of the desktop (permissions, notifications, a badge count) to the
 * window's bar and the session bus. A permission request is held by reference while the window's
 * policy settles it, if need be through a question in the bar whose answer comes back under the
 * same id. Notifications live in one map shared by all windows, keyed by the engine's id, and
 * take() is the single way out of it, whichever side closes first. DesktopAsks must outlive each
 * PagePermissions, which registers its policy there and removes it again when destroyed.
 */
#include "page_permissions_gtk.hpp"

#include <utility>
#include <vector>

#include "shell/app_badge.hpp"
#include "url/url.hpp"

namespace shell::gtk {

namespace {

// The bar hands one of these back as the answer of the button pressed.
constexpr int kDontAllow = 0;
constexpr int kAllow = 1;
// One below the first question's key, 2^48 - 1 against 2^48 + id, so the file's problem and a
// permission question never share a row.
constexpr std::uint64_t kProblemKey = kPermissionPromptKeys - 1;

// Tells requests apart by their GObject type. An empty result makes the caller leave the request
// to the engine.
std::optional<PermissionKind> kind_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::notifications;
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::location;
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return PermissionKind::clipboard_read;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // Screen capture arrives as the same request type as camera and microphone, so this has to be
    // checked before settling on those.
    if (webkit_user_media_permission_is_for_display_device(media))
      return PermissionKind::screen_sharing;
    return PermissionKind::camera_microphone;
  }
  return std::nullopt;
}

using UserScriptPtr = RefPtr<WebKitUserScript, webkit_user_script_ref, webkit_user_script_unref>;

// A null `world` puts the script among the page's own scripts; a named one runs it in an isolated
// world that shares the document but not the page's JavaScript variables.
void add_main_frame_script(WebKitUserContentManager* manager, const std::string& source,
                           const char* world) {
  constexpr auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
  constexpr auto when = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  auto script = UserScriptPtr::adopt(
      world == nullptr ? webkit_user_script_new(source.c_str(), frames, when, nullptr, nullptr)
                       : webkit_user_script_new_for_world(source.c_str(), frames, when, world,
                                                          nullptr, nullptr));
  webkit_user_content_manager_add_script(manager, script.get());
}

// Null when the session bus can't be reached; the error is dropped, and the constructor then goes
// on without notifications and badge.
GDBusConnection* session_bus() {
  g_autoptr(GError) error = nullptr;
  return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
}

}  // namespace

DesktopAsks::DesktopAsks(Identity identity, std::optional<std::filesystem::path> data_dir)
    : identity_(std::move(identity)) {
  if (data_dir) {
    // The callback is in place before load() runs, so a problem reported while reading is kept for
    // take_problem().
    file_.emplace(*data_dir, [this](const std::string& problem) { problem_ = problem; });
    decisions_ = file_->load();
  }
  bus_ = GObjectPtr<GDBusConnection>::adopt(session_bus());
  if (bus_) {
    notifications_ = std::make_unique<DesktopNotifications>(
        bus_.get(), identity_.app_name, identity_.desktop_id, identity_.desktop_id,
        DesktopNotifications::Events{[this](std::uint64_t key) { clicked(key); },
                                     [this](std::uint64_t key) { closed(key); }});
    badge_ = std::make_unique<LauncherBadge>(bus_.get(), identity_.desktop_id);
  }
}

// The engine may hold the notifications longer than this object lives, so their "closed" handlers
// must not keep pointing at it.
DesktopAsks::~DesktopAsks() {
  for (auto& [key, shown] : shown_)
    g_signal_handlers_disconnect_by_data(shown.notification.get(), this);
}

void DesktopAsks::serve_notification_permissions(WebKitWebContext* context) {
  g_signal_connect(context, "initialize-notification-permissions", G_CALLBACK(on_initialize), this);
}

void DesktopAsks::on_initialize(WebKitWebContext* context, gpointer data) {
  auto* self = static_cast<DesktopAsks*>(data);
  GList* allowed = nullptr;
  GList* refused = nullptr;
  for (const auto& [key, decision] : self->decisions_.entries()) {
    if (key.second != PermissionKind::notifications) continue;
    // Only the web app's own origin ever asks; anything else in the file is not handed on.
    if (key.first != self->identity_.web_app_origin) continue;
    WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(key.first.c_str());
    // Whatever is stored and is not an allow is handed on as refused; an origin without an entry
    // is in neither list, so it can still be asked about.
    if (decision == Decision::allow)
      allowed = g_list_prepend(allowed, origin);
    else
      refused = g_list_prepend(refused, origin);
  }
  webkit_web_context_initialize_notification_permissions(context, allowed, refused);
  // The engine does not take over the lists, so both they and their origins are released here.
  g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
  g_list_free_full(refused, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

// Replaces the whole shared set, not one entry. Without a file the decisions last only as long as
// this object.
void DesktopAsks::keep(const PermissionDecisions& decisions) {
  decisions_ = decisions;
  if (file_) file_->keep(decisions);
}

void DesktopAsks::forget_all() {
  decisions_.clear();
  // Walks a copy of the list, so a policy that comes or goes meanwhile can't upset the loop. The
  // file is written last, once the policies have forgotten theirs.
  for (auto* policy : std::vector(policies_)) policy->forget_all();
  if (file_) file_->keep(decisions_);
}

// The exchange empties problem_, so a second window created later gets nothing.
std::optional<std::string> DesktopAsks::take_problem() {
  return std::exchange(problem_, std::nullopt);
}

void DesktopAsks::show_notification(WebKitNotification* notification, WebKitWebView* view,
                                    std::function<void()> forward) {
  const std::uint64_t key = webkit_notification_get_id(notification);
  // Stored before the check for a notification server: without one, closed() needs the entry in
  // order to close the page's notification at once.
  shown_[key] = {GObjectPtr<WebKitNotification>::share(notification), view, std::move(forward)};
  g_signal_connect(notification, "closed", G_CALLBACK(on_page_closed), this);
  if (!notifications_) return closed(key);
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  const char* tag = webkit_notification_get_tag(notification);
  notifications_->show(
      key, {title != nullptr ? title : "", body != nullptr ? body : "", tag != nullptr ? tag : ""});
}

// Removes the entry and its "closed" handler together, which keeps the two sides from answering
// each other. When the desktop closes key 7, closed(7) takes the entry first, so closing the
// page's notification no longer reaches on_page_closed. An unknown key gives an empty result, and
// callers treat that as already done.
std::optional<DesktopAsks::Shown> DesktopAsks::take(std::uint64_t key) {
  auto found = shown_.find(key);
  if (found == shown_.end()) return std::nullopt;
  Shown shown = std::move(found->second);
  shown_.erase(found);
  g_signal_handlers_disconnect_by_data(shown.notification.get(), this);
  return shown;
}

// The page closed it (close(), or its document went).
void DesktopAsks::on_page_closed(WebKitNotification* notification, gpointer data) {
  auto* self = static_cast<DesktopAsks*>(data);
  const std::uint64_t key = webkit_notification_get_id(notification);
  if (!self->take(key)) return;
  if (self->notifications_) self->notifications_->close(key);
}

void DesktopAsks::clicked(std::uint64_t key) {
  auto found = shown_.find(key);
  if (found == shown_.end()) return;
  // The window first, so the page's click handler finds itself in front (it may focus a
  // field of its own).
  auto forward = found->second.forward;
  // The callback is copied and the notification referenced because bringing the window forward may
  // run code that removes the entry, leaving `found` dangling. The entry itself stays: a click
  // does not close the notification here.
  auto notification = GObjectPtr<WebKitNotification>::share(found->second.notification.get());
  g_log("quorvel", G_LOG_LEVEL_DEBUG, "notification clicked: window brought forward");
  if (forward) forward();
  webkit_notification_clicked(notification.get());
}

// The desktop's side closed it, so only the page is told; on_page_closed goes the opposite way.
void DesktopAsks::closed(std::uint64_t key) {
  auto shown = take(key);
  if (!shown) return;
  webkit_notification_close(shown->notification.get());
}

void DesktopAsks::forget_notifications_of(WebKitWebView* view) {
  // Keys are collected first because take() erases from shown_, which would invalidate the
  // iterator of a loop over it.
  std::vector<std::uint64_t> keys;
  for (const auto& [key, shown] : shown_)
    if (shown.view == view) keys.push_back(key);
  for (auto key : keys) {
    take(key);
    if (notifications_) notifications_->close(key);
  }
}

PagePermissions::PagePermissions(WebKitWebView* view, WindowBar& bar, DesktopAsks& asks,
                                 std::function<void()> forward)
    : view_(view),
      bar_(bar),
      asks_(asks),
      forward_(std::move(forward)),
      policy_(asks.identity().web_app_origin, asks.decisions(), *this, asks) {
  g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);
  g_signal_connect(view_, "show-notification", G_CALLBACK(on_show_notification), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  install_badge();
  // From here on forget_all() reaches this window's policy; the destructor must take the pointer
  // out again.
  asks_.policies_.push_back(&policy_);
  if (auto problem = asks_.take_problem()) {
    BarPrompt prompt{*problem, {{"_OK", "OK", 0, false}}, BarTone::warning};
    // The only button just dismisses the row, so its answer is ignored.
    bar_.ask(kProblemKey, std::move(prompt), [](int) {});
  }
}

PagePermissions::~PagePermissions() {
  std::erase(asks_.policies_, &policy_);
  g_signal_handlers_disconnect_by_data(view_, this);
  // The shared reference can keep the manager alive past this object, so its handler is
  // disconnected separately from the view's.
  if (manager_) g_signal_handlers_disconnect_by_data(manager_.get(), this);
  asks_.forget_notifications_of(view_);
}

void PagePermissions::install_badge() {
  manager_ =
      GObjectPtr<WebKitUserContentManager>::share(webkit_web_view_get_user_content_manager(view_));
  auto scripts = badge_scripts(asks_.identity().web_app_origin);
  add_main_frame_script(manager_.get(), scripts.relay, kBadgeWorld);
  add_main_frame_script(manager_.get(), scripts.page, nullptr);
  // Connected before the handler is registered, so no early message is missed. The detail after
  // "::" has to be the same name as kBadgeHandler, or the signal never arrives here. Registering
  // in kBadgeWorld alone keeps the handler out of reach of the page's own scripts, which go
  // through the relay.
  g_signal_connect(manager_.get(), "script-message-received::quorvelBadge",
                   G_CALLBACK(on_badge_message), this);
  webkit_user_content_manager_register_script_message_handler_in_world(manager_.get(),
                                                                       kBadgeHandler, kBadgeWorld);
}

// Only the relay of the main frame posts here; the page is named by the window's committed
// address, as the bridge names it, and only the web app's may set the count.
void PagePermissions::on_badge_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                       gpointer data) {
  auto* self = static_cast<PagePermissions*>(data);
  if (self->page_origin() != self->asks_.identity().web_app_origin) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  g_autofree char* text = jsc_value_to_string(value);
  auto change = read_badge_message(text);
  // Text that can't be read as a badge message is ignored, as is every message when there is no
  // session bus. A change without a count is still passed on, logged as "none".
  if (!change || self->asks_.badge() == nullptr) return;
  g_log("quorvel", G_LOG_LEVEL_DEBUG, "badge: %s",
        change->count ? std::to_string(*change->count).c_str() : "none");
  self->asks_.badge()->set(change->count);
}

// No address, one that doesn't parse and an opaque origin (written "null") all come back as the
// empty string, so callers have a single value for "no origin".
std::string PagePermissions::page_origin() const {
  const char* uri = webkit_web_view_get_uri(view_);
  if (uri == nullptr) return {};
  auto parsed = url::parse(uri);
  if (!parsed) return {};
  std::string origin = parsed->origin();
  return origin == "null" ? std::string() : origin;
}

// WebKitGTK names no frame for a request: the engine's own rules keep cross-origin frames
// from asking for the camera, the microphone, the screen and the location (each is allowed
// to the top document's origin only, unless the page delegates it), and the request is
// judged by the document the window shows.
gboolean PagePermissions::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                                gpointer data) {
  auto* self = static_cast<PagePermissions*>(data);
  auto kind = kind_of(request);
  if (!kind) return FALSE;  // the engine's default: refused
  const std::string origin = self->page_origin();
  // Only decides whether to log. The request goes to the policy either way, since the page must
  // get its answer through the callback below.
  if (!self->policy_.may_ask({*kind, origin, origin, AskingFrame::unknown}))
    g_log("quorvel", G_LOG_LEVEL_DEBUG, "permission refused without a question: %s",
          std::string(permission_kind_name(*kind)).c_str());
  // Keeps the request alive after the signal returns, as the user may answer much later; returning
  // TRUE tells the engine that the answer will come from here.
  auto held = GObjectPtr<WebKitPermissionRequest>::share(request);
  self->policy_.request({*kind, origin, origin, AskingFrame::unknown},
                        [held = std::move(held)](bool allowed) {
                          if (allowed)
                            webkit_permission_request_allow(held.get());
                          else
                            webkit_permission_request_deny(held.get());
                        });
  return TRUE;
}

gboolean PagePermissions::on_show_notification(WebKitWebView* view,
                                               WebKitNotification* notification, gpointer data) {
  auto* self = static_cast<PagePermissions*>(data);
  // Shown only for a page that may: the engine asks after the permission it was handed, and
  // a document that took the web app's place since is not it.
  if (self->policy_.decisions().find(self->page_origin(), PermissionKind::notifications) !=
      Decision::allow) {
    webkit_notification_close(notification);
    return TRUE;
  }
  self->asks_.show_notification(notification, view, self->forward_);
  return TRUE;
}

void PagePermissions::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // Only the commit changes the document the window shows, and with it the origin that requests
  // are judged by.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<PagePermissions*>(data)->policy_.navigated();
}

void PagePermissions::show_question(std::uint64_t id, const std::string& text) {
  BarPrompt prompt{text,
                   {{"_Allow", "Allow: " + text, kAllow, false},
                    {"_Don't Allow", "Don't Allow: " + text, kDontAllow, false}},
                   BarTone::info};
  g_log("quorvel", G_LOG_LEVEL_DEBUG, "permission question: %s", text.c_str());
  // The id is offset into the range of permission keys: question 3 gets 2^48 + 3. The callback
  // hands the plain id back to the policy, and any answer but kAllow is a refusal.
  bar_.ask(kPermissionPromptKeys + id, std::move(prompt), [this, id](int answer) {
    g_log("quorvel", G_LOG_LEVEL_DEBUG, "permission answered: %s",
          answer == kAllow ? "Allow" : "Don't Allow");
    policy_.answered(id, answer == kAllow);
  });
}

void PagePermissions::withdraw_question(std::uint64_t id) {
  g_log("quorvel", G_LOG_LEVEL_DEBUG, "permission question withdrawn");
  // Must form the key just as show_question does, or the row would stay up.
  bar_.withdraw(kPermissionPromptKeys + id);
}

}  // namespace shell::gtk
