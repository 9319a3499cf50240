// The web view's navigation delegate: failed loads and the end of the web content process
// go to the window's recovery, which answers through this view.
#pragma once

#import <WebKit/WKWebView.h>

#include <map>
#include <optional>
#include <string>

#include "navigation_cocoa.hpp"
#include "objc_ptr.hpp"
#include "shell/view_recovery.hpp"

@class QVNavigationDelegate;
@class NSTimer;

namespace shell::cocoa {

// Attaches itself as the web view's navigationDelegate and detaches when destroyed. WKWebView
// has no public signal for a web content process that stops answering, so the hang offer is
// never made here (responsiveness_changed is never called).
class CocoaViewRecovery : public RecoveredView {
 public:
  CocoaViewRecovery(WKWebView* view, RecoveryPages pages, std::string start_url,
                    std::chrono::milliseconds hold);
  ~CocoaViewRecovery() override;
  CocoaViewRecovery(const CocoaViewRecovery&) = delete;
  CocoaViewRecovery& operator=(const CocoaViewRecovery&) = delete;

  ViewRecovery& policy() { return *policy_; }
  // Its loads and pages go through the window's navigation, which also decides the view's
  // navigations from now on; an address that admitted one visit is not loaded again. The
  // navigation outlives this object.
  void attach(CocoaNavigation& navigation);

  void reload(const std::string& url) override;
  void show_document(const std::string& url, const std::string& document) override;
  bool is_loading() const override;
  void offer_hang_choice(bool) override {}
  void end_web_process() override {}
  void reveal() override;
  TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fire) override;
  void cancel_timer(TimerId id) override;
  Clock::time_point now() const override { return Clock::now(); }

  // Called by a timer's target when it fires.
  void fired(TimerId id);

 private:
  struct Pending {
    ObjcPtr<NSTimer*> timer;
    std::function<void()> fire;
  };

  WKWebView* view_;  // the window's, which outlives this object
  CocoaNavigation* navigation_ = nullptr;
  ObjcPtr<QVNavigationDelegate*> delegate_;
  TimerId next_timer_ = 1;
  std::map<TimerId, Pending> timers_;
  std::optional<ViewRecovery> policy_;  // gone before the timers it cancels
};

}  // namespace shell::cocoa
