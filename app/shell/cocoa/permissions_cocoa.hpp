// What the web app asks of the desktop, on macOS: the camera and microphone through the
// window's permission policy, asked in the window's bar (WKUIDelegate's
// webView:requestMediaCapturePermissionForOrigin:initiatedByFrame:type:decisionHandler:,
// macOS 12; below it WebKit asks in its own prompt), and the web app's count
// (navigator.setAppBadge) on the Dock icon (NSDockTile's badgeLabel). Main thread only.
#pragma once

#import <WebKit/WKScriptMessageHandler.h>
#import <WebKit/WKUserContentController.h>

#include <filesystem>
#include <optional>
#include <string>

#include "objc_ptr.hpp"
#include "shell/bar.hpp"
#include "shell/decisions_file.hpp"
#include "shell/permission_policy.hpp"

namespace shell::cocoa {
class CocoaPermissions;
}

@interface QVBadgeRelay : NSObject <WKScriptMessageHandler> {
 @public
  shell::cocoa::CocoaPermissions* owner;  // nullptr once the owner has let go
}
@end

namespace shell::cocoa {

class CocoaPermissions final : public PermissionPort, DecisionKeeper {
 public:
  // `data_dir`: where the decisions file lives; without one nothing is remembered.
  CocoaPermissions(WindowBar& bar, std::string web_app_origin,
                   std::optional<std::filesystem::path> data_dir);
  ~CocoaPermissions() override;
  CocoaPermissions(const CocoaPermissions&) = delete;
  CocoaPermissions& operator=(const CocoaPermissions&) = delete;

  void request(const PermissionRequest& request, PermissionPolicy::Answer answer) {
    policy_.request(request, std::move(answer));
  }
  // The main frame committed a new document: questions left on screen are refused.
  void navigated() { policy_.navigated(); }
  const std::string& web_app_origin() const { return web_app_origin_; }

  // The badge's page script and relay (shell/app_badge.hpp), in a content world of their own.
  void install_badge(WKUserContentController* controller);
  void badge_message(const std::string& text);

  void show_question(std::uint64_t id, const std::string& text) override;
  void withdraw_question(std::uint64_t id) override;
  void keep(const PermissionDecisions& decisions) override;

 private:
  WindowBar& bar_;
  std::string web_app_origin_;
  std::optional<DecisionsFile> file_;
  std::optional<std::string> problem_;
  PermissionPolicy policy_;
  ObjcPtr<QVBadgeRelay*> badge_relay_;
  WKUserContentController* controller_ = nil;  // the web view's, which outlives this object
};

// The display name of the application macOS would open `scheme:` addresses with, if any.
std::optional<std::string> scheme_application(const std::string& scheme);

// "scheme://host[:port]" of a WebKit security origin, as the policy names origins; empty for
// an origin that is not http(s).
std::string origin_text(NSString* protocol, NSString* host, NSInteger port);

}  // namespace shell::cocoa
