#include "permissions_cocoa.hpp"

#import <AppKit/AppKit.h>
#import <WebKit/WKContentWorld.h>
#import <WebKit/WKFrameInfo.h>
#import <WebKit/WKScriptMessage.h>
#import <WebKit/WKSecurityOrigin.h>
#import <WebKit/WKUserScript.h>

#include "assumed_appkit.h"

#include "ns_text.hpp"
#include "shell/app_badge.hpp"

namespace {

constexpr int kDontAllow = 0;
constexpr int kAllow = 1;
constexpr std::uint64_t kPromptKeys = std::uint64_t{1} << 48;
constexpr std::uint64_t kProblemKey = kPromptKeys - 1;

WKUserScript* main_frame_script(const std::string& source, WKContentWorld* world) {
  return [[[WKUserScript alloc] initWithSource:shell::cocoa::ns_text(source)
                                 injectionTime:WKUserScriptInjectionTimeAtDocumentStart
                              forMainFrameOnly:YES
                                inContentWorld:world] autorelease];
}

}  // namespace

@implementation QVBadgeRelay

// On the main thread. Only the relay, in the main frame's world of the program's own, posts
// here; the frame's origin must still be the web app's.
- (void)userContentController:(WKUserContentController*)userContentController
      didReceiveScriptMessage:(WKScriptMessage*)message {
  (void)userContentController;
  if (owner == nullptr || !message.frameInfo.isMainFrame) return;
  WKSecurityOrigin* origin = message.frameInfo.securityOrigin;
  if (shell::cocoa::origin_text(origin.protocol, origin.host, origin.port) !=
      owner->web_app_origin())
    return;
  if (![message.body isKindOfClass:[NSString class]]) return;
  owner->badge_message(shell::cocoa::std_text(static_cast<NSString*>(message.body)));
}

@end

namespace shell::cocoa {

// LaunchServices' default handler for the scheme (URLForApplicationToOpenURL:, any thread),
// named as the Finder names it (displayNameAtPath:).
std::optional<std::string> scheme_application(const std::string& scheme) {
  NSURL* probe = [NSURL URLWithString:ns_text(scheme + ":")];
  if (probe == nil) return std::nullopt;
  NSURL* application = [[NSWorkspace sharedWorkspace] URLForApplicationToOpenURL:probe];
  if (application == nil || application.path == nil) return std::nullopt;
  NSString* name = [[NSFileManager defaultManager] displayNameAtPath:application.path];
  if (name == nil || name.length == 0) return std::nullopt;
  if ([name hasSuffix:@".app"]) name = [name substringToIndex:name.length - 4];
  return std_text(name);
}

std::string origin_text(NSString* protocol, NSString* host, NSInteger port) {
  if (protocol == nil || host == nil) return {};
  std::string scheme = std_text(protocol.lowercaseString);
  if (scheme != "https" && scheme != "http") return {};
  std::string text = scheme + "://" + std_text(host.lowercaseString);
  const NSInteger usual = scheme == "https" ? 443 : 80;
  if (port != 0 && port != usual) text += ":" + std::to_string(port);
  return text;
}

CocoaPermissions::CocoaPermissions(WindowBar& bar, std::string web_app_origin,
                                   std::optional<std::filesystem::path> data_dir)
    : bar_(bar),
      web_app_origin_(std::move(web_app_origin)),
      file_(data_dir ? std::optional<DecisionsFile>(
                           std::in_place, *data_dir,
                           [this](const std::string& problem) { problem_ = problem; })
                     : std::nullopt),
      policy_(web_app_origin_, file_ ? file_->load() : PermissionDecisions{}, *this, *this) {
  if (problem_) {
    bar_.ask(kProblemKey, {*problem_, {{"_OK", "OK", 0, false}}, BarTone::warning}, [](int) {});
    problem_.reset();
  }
}

CocoaPermissions::~CocoaPermissions() {
  if (badge_relay_) {
    badge_relay_.get()->owner = nullptr;
    [controller_ removeScriptMessageHandlerForName:@(kBadgeHandler)
                                      contentWorld:[WKContentWorld worldWithName:@(kBadgeWorld)]];
  }
}

void CocoaPermissions::install_badge(WKUserContentController* controller) {
  controller_ = controller;
  auto scripts = badge_scripts(web_app_origin_);
  WKContentWorld* world = [WKContentWorld worldWithName:@(kBadgeWorld)];
  [controller addUserScript:main_frame_script(scripts.relay, world)];
  [controller addUserScript:main_frame_script(scripts.page, WKContentWorld.pageWorld)];
  badge_relay_ = ObjcPtr<QVBadgeRelay*>::adopt([[QVBadgeRelay alloc] init]);
  badge_relay_.get()->owner = this;
  [controller addScriptMessageHandler:badge_relay_.get() contentWorld:world name:@(kBadgeHandler)];
}

void CocoaPermissions::badge_message(const std::string& text) {
  auto change = read_badge_message(text);
  if (!change) return;
  NSDockTile* tile = NSApp.dockTile;
  tile.badgeLabel = change->count ? ns_text(std::to_string(*change->count)) : nil;
}

void CocoaPermissions::show_question(std::uint64_t id, const std::string& text) {
  BarPrompt prompt{text,
                   {{"_Allow", "Allow: " + text, kAllow, false},
                    {"_Don't Allow", "Don't Allow: " + text, kDontAllow, false}},
                   BarTone::info};
  bar_.ask(kPromptKeys + id, std::move(prompt),
           [this, id](int answer) { policy_.answered(id, answer == kAllow); });
}

void CocoaPermissions::withdraw_question(std::uint64_t id) {
  bar_.withdraw(kPromptKeys + id);
}

void CocoaPermissions::keep(const PermissionDecisions& decisions) {
  if (file_) file_->keep(decisions);
}

}  // namespace shell::cocoa
