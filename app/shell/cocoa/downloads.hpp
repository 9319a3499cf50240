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

@class QVDownloadDelegate;
@class WKWebView;

namespace shell::cocoa {

// The file with its default application; the file selected in Finder.
void open_with_default(const std::filesystem::path& file);
void show_in_finder(const std::filesystem::path& file);

class CocoaDownloads {
 public:
  // `view`: the window's web view, which starts a download again; `list`: the window
  // controller's. Both outlive this object.
  CocoaDownloads(WKWebView* view, DownloadList& list);
  ~CocoaDownloads();  // what still runs is cancelled, and its file removed
  CocoaDownloads(const CocoaDownloads&) = delete;
  CocoaDownloads& operator=(const CocoaDownloads&) = delete;

  // A navigation of the window's web view became this download.
  void adopt(WKDownload* download);

  // From the delegate, and from cancel:'s completion handler.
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

  WKWebView* view_;
  DownloadList& list_;
  ObjcPtr<QVDownloadDelegate*> delegate_;
  std::map<DownloadId, ObjcPtr<WKDownload*>> engines_;
  std::map<DownloadId, ObjcPtr<NSData*>> resume_data_;  // what the engine kept of a failure
  RunLoopTimers timers_;
  bool following_ = false;
};

}  // namespace shell::cocoa
