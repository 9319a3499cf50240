#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop_notifications.hpp"
#include "gobject_ptr.hpp"
#include "launcher_badge.hpp"
#include "shell/bar.hpp"
#include "shell/decisions_file.hpp"
#include "shell/permission_policy.hpp"

namespace shell::gtk {

// What the windows share of what pages ask of the desktop: the decisions and their file, the
// notification server, the launcher's count. Made once with the web context; main thread.
class DesktopAsks final : public DecisionKeeper {
 public:
  struct Identity {
    std::string web_app_origin;
    std::string app_name;
    std::string desktop_id;  // the desktop entry's name, which is also the icon's
  };

  // `data_dir`: where the decisions file lives; without one nothing is remembered.
  DesktopAsks(Identity identity, std::optional<std::filesystem::path> data_dir);
  ~DesktopAsks() override;
  DesktopAsks(const DesktopAsks&) = delete;
  DesktopAsks& operator=(const DesktopAsks&) = delete;

  // Hands the engine the remembered notification decisions when it asks (at its start), so
  // a page reads "granted" after a restart without a question.
  void serve_notification_permissions(WebKitWebContext* context);

  const Identity& identity() const { return identity_; }
  const PermissionDecisions& decisions() const { return decisions_; }
  void keep(const PermissionDecisions& decisions) override;
  // Signing out: every window's decisions are forgotten, and the file's.
  void forget_all();
  // What went wrong with the decisions file, once, for the first window's bar.
  std::optional<std::string> take_problem();

  // A page's notification, shown on the desktop; `forward` brings its window to the front.
  void show_notification(WebKitNotification* notification, WebKitWebView* view,
                         std::function<void()> forward);
  // The window of these notifications goes: they go with it.
  void forget_notifications_of(WebKitWebView* view);
  LauncherBadge* badge() { return badge_.get(); }

 private:
  struct Shown {
    GObjectPtr<WebKitNotification> notification;
    WebKitWebView* view = nullptr;
    std::function<void()> forward;
  };
  static void on_initialize(WebKitWebContext* context, gpointer self);
  static void on_page_closed(WebKitNotification* notification, gpointer self);
  void clicked(std::uint64_t key);
  void closed(std::uint64_t key);
  std::optional<Shown> take(std::uint64_t key);

  Identity identity_;
  std::optional<DecisionsFile> file_;
  PermissionDecisions decisions_;
  std::optional<std::string> problem_;
  GObjectPtr<GDBusConnection> bus_;
  std::unique_ptr<DesktopNotifications> notifications_;
  std::unique_ptr<LauncherBadge> badge_;
  std::map<std::uint64_t, Shown> shown_;
  std::vector<PermissionPolicy*> policies_;  // the windows', while they live

  friend class PagePermissions;
};

// One window's side: the engine's permission requests through the window's policy, its
// questions as rows of the window's bar, its notifications to the desktop, the web app's
// count (navigator.setAppBadge) to the launcher.
class PagePermissions final : public PermissionPort {
 public:
  PagePermissions(WebKitWebView* view, WindowBar& bar, DesktopAsks& asks,
                  std::function<void()> forward);
  ~PagePermissions() override;
  PagePermissions(const PagePermissions&) = delete;
  PagePermissions& operator=(const PagePermissions&) = delete;

  void show_question(std::uint64_t id, const std::string& text) override;
  void withdraw_question(std::uint64_t id) override;

 private:
  static gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                        gpointer self);
  static gboolean on_show_notification(WebKitWebView* view, WebKitNotification* notification,
                                       gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_badge_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                               gpointer self);
  void install_badge();
  std::string page_origin() const;

  WebKitWebView* view_;
  GObjectPtr<WebKitUserContentManager> manager_;
  WindowBar& bar_;
  DesktopAsks& asks_;
  std::function<void()> forward_;
  PermissionPolicy policy_;
};

// The bar's keys of the window's permission questions: apart from every other question's.
inline constexpr std::uint64_t kPermissionPromptKeys = std::uint64_t{1} << 48;

}  // namespace shell::gtk
