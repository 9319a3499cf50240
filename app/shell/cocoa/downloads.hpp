// The downloads of one window on macOS: WKDownload's delegate translated to the neutral
// Download, which lands the file in ~/Downloads under the program's rules.
#pragma once

#import <Foundation/Foundation.h>

#include <map>
#include <memory>

#include "assumed_webkit.h"
#include "download_bar.hpp"
#include "objc_ptr.hpp"
#include "run_loop_timers.hpp"
#include "shell/download.hpp"

@class QVDownloadDelegate;

namespace shell::cocoa {

class CocoaDownloads {
 public:
  CocoaDownloads();
  ~CocoaDownloads();  // what still runs is cancelled, and its file removed
  CocoaDownloads(const CocoaDownloads&) = delete;
  CocoaDownloads& operator=(const CocoaDownloads&) = delete;

  // Shows the downloads above the web view, in the window's content view.
  void attach_bar(NSView* content, NSView* web_view);
  // A navigation of the window's web view became this download.
  void adopt(WKDownload* download);
  bool running() const;
  void cancel_all();

  // From the delegate.
  NSURL* destination(WKDownload* download, NSString* suggested);
  void finished(WKDownload* download);
  void failed(WKDownload* download, NSError* error);

 private:
  struct Entry {
    std::uint64_t id = 0;
    ObjcPtr<WKDownload*> engine;
    std::unique_ptr<Download> download;
  };
  Entry* find(WKDownload* download);
  void chosen(std::uint64_t number, DownloadAction action);
  void follow_progress();

  ObjcPtr<QVDownloadDelegate*> delegate_;
  std::map<WKDownload*, Entry> entries_;
  std::uint64_t next_id_ = 1;
  std::unique_ptr<DownloadBar> bar_;
  RunLoopTimers timers_;
  bool following_ = false;
};

}  // namespace shell::cocoa
