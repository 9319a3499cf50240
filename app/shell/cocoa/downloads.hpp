// The downloads of one window on macOS: WKDownload's delegate translated to the window's
// neutral DownloadList, which decides; the engine's cancel and a download started again
// carried out for it here.
#pragma once

#import <Foundation/Foundation.h>

#include <filesystem>
#include <map>
#include <memory>

#include "assumed_webkit.h"
#include "objc_ptr.hpp"
#include "run_loop_timers.hpp"
#include "shell/download_list.hpp"
#include "shell/window_controller.hpp"

@class QVDownloadDelegate;
@class WKWebView;

namespace shell::cocoa {

// The file with its default application; the file selected in Finder.
void open_with_default(const std::filesystem::path& file);
void show_in_finder(const std::filesystem::path& file);

class CocoaDownloads {
 public:
  // `view`: the window's web view, which starts a download again; `controller`: the
  // window's, whose list it tells. Both outlive this object.
  CocoaDownloads(WKWebView* view, WindowController& controller);
  ~CocoaDownloads();  // what still runs or waits is cancelled, and its file removed
  CocoaDownloads(const CocoaDownloads&) = delete;
  CocoaDownloads& operator=(const CocoaDownloads&) = delete;

  // A navigation of the window's web view became this download; `by_user`: the user's
  // gesture started that navigation. It waits, with no file, for the controller's word on
  // whether the page may download it; refused, it is cancelled.
  void adopt(WKDownload* download, bool by_user);

  // From the delegate, and from cancel:'s completion handler. The destination is answered
  // through `answer`, once, maybe later (while the download waits).
  void destination_wanted(WKDownload* download, NSString* suggested, void (^answer)(NSURL*));
  NSURL* destination(WKDownload* download, NSString* suggested);
  void finished(WKDownload* download);
  void failed(WKDownload* download, NSError* error, NSData* resume_data);
  void cancel_settled(WKDownload* download);
  void restarted(DownloadId number, WKDownload* download);

  void cancel(DownloadId number);
  DownloadPort::Restart restart(DownloadId number, const std::string& url);
  // The list let go of the download.
  void forget(DownloadId number);

 private:
  DownloadId number_of(WKDownload* download) const;
  void bind(DownloadId number, WKDownload* download);
  void follow_progress();
  void let_on(std::uint64_t key, bool go);
  // The download waiting for the controller's word, or none.
  struct Waiting;
  Waiting* waiting_for(WKDownload* download);

  WKWebView* view_;
  WindowController& controller_;
  DownloadList& list_;
  std::map<std::uint64_t, std::unique_ptr<Waiting>> waiting_;
  std::uint64_t next_waiting_ = 1;
  ObjcPtr<QVDownloadDelegate*> delegate_;
  std::map<DownloadId, ObjcPtr<WKDownload*>> engines_;
  std::map<DownloadId, ObjcPtr<NSData*>> resume_data_;  // what the engine kept of a failure
  RunLoopTimers timers_;
  bool following_ = false;
};

}  // namespace shell::cocoa
