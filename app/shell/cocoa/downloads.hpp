// The downloads of one window on macOS: WKDownload's delegate translated to the neutral
// Download, which lands the file in ~/Downloads under the program's rules.
#pragma once

#import <Foundation/Foundation.h>

#include <map>
#include <memory>

#include "assumed_webkit.h"
#include "objc_ptr.hpp"
#include "shell/download.hpp"

@class QVDownloadDelegate;

namespace shell::cocoa {

class CocoaDownloads {
 public:
  CocoaDownloads();
  ~CocoaDownloads();  // what still runs is cancelled, and its file removed
  CocoaDownloads(const CocoaDownloads&) = delete;
  CocoaDownloads& operator=(const CocoaDownloads&) = delete;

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
    ObjcPtr<WKDownload*> engine;
    std::unique_ptr<Download> download;
  };
  Entry* find(WKDownload* download);

  ObjcPtr<QVDownloadDelegate*> delegate_;
  std::map<WKDownload*, Entry> entries_;
};

}  // namespace shell::cocoa
