// The web view's navigation delegate: failed loads and the end of the web content process
// go to the window's recovery, which answers through this view.
#pragma once

#import <WebKit/WKWebView.h>

#include <optional>
#include <string>

#include "navigation_cocoa.hpp"
#include "objc_ptr.hpp"
#include "run_loop_timers.hpp"
#include "shell/view_recovery.hpp"

@class QVNavigationDelegate;

namespace shell::cocoa {

class CocoaDownloads;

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
  // Where the view's navigations that become downloads go (the window's, which outlives
  // this object).
  void set_downloads(CocoaDownloads* downloads);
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
  TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fire) override {
    return timers_.start(delay, std::move(fire));
  }
  void cancel_timer(TimerId id) override { timers_.cancel(id); }
  Clock::time_point now() const override { return Clock::now(); }

 private:
  WKWebView* view_;  // the window's, which outlives this object
  CocoaNavigation* navigation_ = nullptr;
  ObjcPtr<QVNavigationDelegate*> delegate_;
  RunLoopTimers timers_;
  std::optional<ViewRecovery> policy_;  // gone before the timers it cancels
};

}  // namespace shell::cocoa
