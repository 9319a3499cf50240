// The downloads of one window on macOS: WKDownload's delegate translated to the window's
// neutral DownloadList, which decides; what the list asks carried out here (the engine's
// cancel, a download started again, the default application, Finder, the window's bar).
#pragma once

#import <Foundation/Foundation.h>

#include <map>
#include <memory>

#include "assumed_webkit.h"
#include "objc_ptr.hpp"
#include "run_loop_timers.hpp"
#include "shell/bar.hpp"
#include "shell/download_list.hpp"

@class QVDownloadDelegate;
@class WKWebView;

namespace shell::cocoa {

class CocoaDownloads : public DownloadPort {
 public:
  // `view`: the window's web view, which starts a download again; `bar`: the window's bar.
  // Both outlive this object.
  CocoaDownloads(WKWebView* view, WindowBar& bar);
  ~CocoaDownloads() override;  // what still runs is cancelled, and its file removed
  CocoaDownloads(const CocoaDownloads&) = delete;
  CocoaDownloads& operator=(const CocoaDownloads&) = delete;

  // A navigation of the window's web view became this download.
  void adopt(WKDownload* download);
  bool running() const { return list_.running(); }
  void cancel_all() { list_.cancel_all(); }

  // From the delegate, and from cancel:'s completion handler.
  NSURL* destination(WKDownload* download, NSString* suggested);
  void finished(WKDownload* download);
  void failed(WKDownload* download, NSError* error, NSData* resume_data);
  void cancel_settled(WKDownload* download);
  void restarted(DownloadId number, WKDownload* download);

  void cancel(DownloadId number) override;
  Restart restart(DownloadId number, const std::string& url) override;
  void open(const std::filesystem::path& file) override;
  void show_in_folder(const std::filesystem::path& file) override;
  void show_rows(const std::vector<BarRow>& rows) override;
  TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fire) override {
    return timers_.start(delay, std::move(fire));
  }
  void cancel_timer(TimerId timer) override { timers_.cancel(timer); }

 private:
  DownloadId number_of(WKDownload* download) const;
  void bind(DownloadId number, WKDownload* download);
  void follow_progress();

  WKWebView* view_;
  WindowBar& bar_;
  ObjcPtr<QVDownloadDelegate*> delegate_;
  std::map<DownloadId, ObjcPtr<WKDownload*>> engines_;
  std::map<DownloadId, ObjcPtr<NSData*>> resume_data_;  // what the engine kept of a failure
  RunLoopTimers timers_;
  bool following_ = false;
  DownloadList list_{*this};  // first to go: it may still cancel timers
};

}  // namespace shell::cocoa
