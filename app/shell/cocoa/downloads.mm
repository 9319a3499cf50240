#include "downloads.hpp"

#import <WebKit/WKWebView.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "assumed_appkit.h"
#include "default_handler.hpp"
#include "ns_text.hpp"

@interface QVDownloadDelegate : NSObject <WKDownloadDelegate> {
 @public
  shell::cocoa::CocoaDownloads* owner;  // nullptr once the owner has let go
}
@end

@implementation QVDownloadDelegate

// Main thread; the download waits until the handler is called with a file URL where no
// file exists, or nil, which cancels it.
- (void)download:(WKDownload*)download
    decideDestinationUsingResponse:(NSURLResponse*)response
                 suggestedFilename:(NSString*)suggestedFilename
                 completionHandler:(void (^)(NSURL* _Nullable destination))completionHandler {
  (void)response;
  completionHandler(owner != nullptr ? owner->destination(download, suggestedFilename) : nil);
}

- (void)downloadDidFinish:(WKDownload*)download {
  if (owner != nullptr) owner->finished(download);
}

- (void)download:(WKDownload*)download
    didFailWithError:(NSError*)error
          resumeData:(nullable NSData*)resumeData {
  if (owner != nullptr) owner->failed(download, error, resumeData);
}

@end

namespace shell::cocoa {

namespace {

// macOS has no XDG folder: downloads go to ~/Downloads, as the system's browser puts them.
std::filesystem::path folder_for_downloads() {
  return download_folder(std::nullopt, std::filesystem::path(NSHomeDirectory().UTF8String));
}

DownloadFailure failure_for(NSError* error) {
  NSError* underlying = [error.userInfo objectForKey:NSUnderlyingErrorKey];
  if ([underlying isKindOfClass:[NSError class]] &&
      [underlying.domain isEqualToString:NSPOSIXErrorDomain])
    return failure_from_errno(static_cast<int>(underlying.code));
  if (![error.domain isEqualToString:NSURLErrorDomain]) return DownloadFailure::other;
  switch (error.code) {
    case NSURLErrorCannotCreateFile:
    case NSURLErrorCannotOpenFile:
    case NSURLErrorCannotWriteToFile:
    case NSURLErrorNoPermissionsToReadFile:
      return DownloadFailure::not_writable;
    case NSURLErrorNetworkConnectionLost:
    case NSURLErrorNotConnectedToInternet:
    case NSURLErrorTimedOut:
    case NSURLErrorCannotConnectToHost:
      return DownloadFailure::connection_lost;
    default:
      return DownloadFailure::other;
  }
}

}  // namespace

CocoaDownloads::CocoaDownloads(WKWebView* view, WindowBar& bar) : view_(view), bar_(bar) {
  delegate_ = ObjcPtr<QVDownloadDelegate*>::adopt([[QVDownloadDelegate alloc] init]);
  delegate_.get()->owner = this;
  bar_.on_downloads_pressed([this](std::uint64_t item, int choice) { list_.press(item, choice); });
}

// The engine is no longer heard: what still runs is cancelled without a word back.
CocoaDownloads::~CocoaDownloads() {
  bar_.on_downloads_pressed(nullptr);
  delegate_.get()->owner = nullptr;
  timers_.clear();
  for (auto& [number, engine] : engines_) {
    engine.get().delegate = nil;
    const DownloadStatus* status = list_.status(number);
    if (status != nullptr && status->state == DownloadState::running) [engine.get() cancel:nil];
  }
}

DownloadId CocoaDownloads::number_of(WKDownload* download) const {
  for (const auto& [number, engine] : engines_)
    if (engine.get() == download) return number;
  return 0;
}

// The delegate property is weak: this object holds the delegate.
void CocoaDownloads::bind(DownloadId number, WKDownload* download) {
  if (auto old = engines_.find(number); old != engines_.end()) old->second.get().delegate = nil;
  download.delegate = delegate_.get();
  engines_[number] = ObjcPtr<WKDownload*>::share(download);
  follow_progress();
}

void CocoaDownloads::adopt(WKDownload* download) {
  NSURL* url = download.originalRequest.URL;
  bind(list_.add(url != nil ? std_text(url.absoluteString) : std::string()), download);
}

// WKDownload reports its bytes through its NSProgress; the bar reads them twice a second
// while anything runs.
void CocoaDownloads::follow_progress() {
  if (following_) return;
  following_ = true;
  timers_.start(std::chrono::milliseconds(500), [this] {
    following_ = false;
    for (auto& [number, engine] : engines_) {
      NSProgress* progress = engine.get().progress;
      int64_t total = progress.totalUnitCount;
      list_.progress(number,
                     static_cast<std::uint64_t>(std::max<int64_t>(0, progress.completedUnitCount)),
                     total > 0 ? std::optional<std::uint64_t>(total) : std::nullopt);
    }
    if (running()) follow_progress();
  });
}

// WebKit does not report a cancelled download to the delegate (no
// download:didFailWithError:resumeData:): the completion handler of cancel: settles it. The
// block holds the delegate and the download; the owner may have gone when it runs.
void CocoaDownloads::cancel(DownloadId number) {
  auto found = engines_.find(number);
  if (found == engines_.end()) return;
  QVDownloadDelegate* delegate = delegate_.get();
  WKDownload* download = found->second.get();
  [download cancel:^(NSData* _Nullable resumeData) {
    (void)resumeData;
    if (delegate->owner != nullptr) delegate->owner->cancel_settled(download);
  }];
}

void CocoaDownloads::cancel_settled(WKDownload* download) {
  if (DownloadId number = number_of(download)) list_.cancelled(number);
}

// Where the engine kept what it had, it goes on into the same file (the list kept it);
// otherwise the web view downloads the address again. The new WKDownload comes to the
// completion handler, where its delegate is set before it reports anything.
CocoaDownloads::Restart CocoaDownloads::restart(DownloadId number, const std::string& url) {
  if (@available(macOS 11.3, *)) {
    QVDownloadDelegate* delegate = delegate_.get();
    auto taken = ^(WKDownload* download) {
      if (delegate->owner != nullptr) delegate->owner->restarted(number, download);
    };
    auto kept = resume_data_.find(number);
    if (kept != resume_data_.end()) {
      ObjcPtr<NSData*> data = std::move(kept->second);
      resume_data_.erase(kept);
      [view_ resumeDownloadFromResumeData:data.get() completionHandler:taken];
      return Restart::resumed;
    }
    NSURL* address = [NSURL URLWithString:ns_text(url)];
    if (address == nil) return Restart::refused;
    [view_ startDownloadUsingRequest:[NSURLRequest requestWithURL:address] completionHandler:taken];
    return Restart::afresh;
  }
  return Restart::refused;
}

void CocoaDownloads::restarted(DownloadId number, WKDownload* download) {
  const DownloadStatus* status = list_.status(number);
  if (status == nullptr || status->state != DownloadState::running) {
    // Dismissed or cancelled meanwhile.
    [download cancel:nil];
    return;
  }
  bind(number, download);
}

// What the list no longer has (dismissed, cleared) lets go of its engine download.
void CocoaDownloads::show_rows(const std::vector<BarRow>& rows) {
  std::erase_if(engines_, [this](auto& pair) {
    if (list_.status(pair.first) != nullptr) return false;
    pair.second.get().delegate = nil;
    resume_data_.erase(pair.first);
    return true;
  });
  bar_.show_downloads(rows);
}

// "Open" goes to the file's default application as the opener's addresses do; "Show in
// Finder" selects it in its folder.
void CocoaDownloads::open(const std::filesystem::path& file) {
  NSURL* url = [NSURL fileURLWithPath:ns_text(file.string())];
  open_default(std_text(url.absoluteString), [](std::expected<void, std::string>) {});
}

void CocoaDownloads::show_in_folder(const std::filesystem::path& file) {
  NSURL* url = [NSURL fileURLWithPath:ns_text(file.string())];
  [[NSWorkspace sharedWorkspace] activateFileViewerSelectingURLs:@[ url ]];
}

// WKDownload refuses a destination where a file exists: the program's own placeholder,
// created exclusively under a random hidden name, is removed just before the name is handed
// over, and only that name is ever written.
NSURL* CocoaDownloads::destination(WKDownload* download, NSString* suggested) {
  DownloadId number = number_of(download);
  if (number == 0) return nil;
  auto temp = list_.destination(number, folder_for_downloads(), std_text(suggested));
  if (!temp) return nil;
  std::error_code ignored;
  std::filesystem::remove(*temp, ignored);
  return [NSURL fileURLWithPath:ns_text(temp->string())];
}

// The Downloads stack in the Dock learns of the file as it does from the system's browser.
void CocoaDownloads::finished(WKDownload* download) {
  DownloadId number = number_of(download);
  if (number == 0) return;
  list_.finished(number);
  const DownloadStatus* status = list_.status(number);
  if (status == nullptr || status->state != DownloadState::finished) return;
  [[NSDistributedNotificationCenter defaultCenter]
      postNotificationName:@"com.apple.DownloadFileFinished"
                    object:ns_text(status->landed.string())];
}

// A failure with resume data keeps its file for Retry to go on in.
void CocoaDownloads::failed(WKDownload* download, NSError* error, NSData* resume_data) {
  DownloadId number = number_of(download);
  if (number == 0) return;
  if ([error.domain isEqualToString:NSURLErrorDomain] && error.code == NSURLErrorCancelled)
    return list_.cancelled(number);
  if (resume_data != nil)
    resume_data_[number] = ObjcPtr<NSData*>::share(resume_data);
  else
    resume_data_.erase(number);
  list_.failed(number, failure_for(error), resume_data != nil);
}

}  // namespace shell::cocoa
