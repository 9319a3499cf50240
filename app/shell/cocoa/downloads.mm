#include "downloads.hpp"

#import <WebKit/WKWebView.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <utility>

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
  if (owner == nullptr) {
    completionHandler(nil);
    return;
  }
  owner->destination_wanted(download, suggestedFilename, completionHandler);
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

using DestinationAnswer = void (^)(NSURL*);

// A download held, before it has a file, until the controller says whether the page may
// download it; WebKit's question about its destination waits with it.
struct CocoaDownloads::Waiting {
  ObjcPtr<WKDownload*> engine;
  ObjcPtr<DestinationAnswer> answer;  // once WebKit asked for the destination
  ObjcPtr<NSString*> suggested;
};

CocoaDownloads::CocoaDownloads(WKWebView* view, WindowController& controller)
    : view_(view), controller_(controller), list_(controller.downloads()) {
  delegate_ = ObjcPtr<QVDownloadDelegate*>::adopt([[QVDownloadDelegate alloc] init]);
  delegate_.get()->owner = this;
}

// The engine is no longer heard: what still runs or waits is cancelled without a word back.
CocoaDownloads::~CocoaDownloads() {
  delegate_.get()->owner = nullptr;
  timers_.clear();
  for (auto& [key, waiting] : std::exchange(waiting_, {})) {
    waiting->engine.get().delegate = nil;
    if (waiting->answer)
      waiting->answer.get()(nil);  // no destination: WebKit cancels it
    else
      [waiting->engine.get() cancel:nil];
  }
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

// The delegate is set at once, so that WebKit's question about the destination comes here
// while the download waits. The controller's word may come after this object has gone (at
// the controller's end): the delegate, held by the block, tells.
void CocoaDownloads::adopt(WKDownload* download, bool by_user) {
  const std::uint64_t key = next_waiting_++;
  auto waiting = std::make_unique<Waiting>();
  waiting->engine = ObjcPtr<WKDownload*>::share(download);
  waiting_.emplace(key, std::move(waiting));
  download.delegate = delegate_.get();
  auto delegate = ObjcPtr<QVDownloadDelegate*>::share(delegate_.get());
  controller_.download_started(by_user, [delegate, key](bool go) {
    if (delegate.get()->owner != nullptr) delegate.get()->owner->let_on(key, go);
  });
}

CocoaDownloads::Waiting* CocoaDownloads::waiting_for(WKDownload* download) {
  for (auto& [key, waiting] : waiting_)
    if (waiting->engine.get() == download) return waiting.get();
  return nullptr;
}

// Refused: cancelled before any file of it exists, and never listed. Let on: listed, and
// WebKit's question about the destination answered now if it was asked.
void CocoaDownloads::let_on(std::uint64_t key, bool go) {
  auto found = waiting_.find(key);
  if (found == waiting_.end()) return;  // it ended while it waited
  std::unique_ptr<Waiting> waiting = std::move(found->second);
  waiting_.erase(found);
  WKDownload* download = waiting->engine.get();
  if (!go) {
    download.delegate = nil;
    if (waiting->answer)
      waiting->answer.get()(nil);  // no destination: WebKit cancels it
    else
      [download cancel:nil];
    return;
  }
  NSURL* url = download.originalRequest.URL;
  bind(list_.add(url != nil ? std_text(url.absoluteString) : std::string()), download);
  if (waiting->answer) waiting->answer.get()(destination(download, waiting->suggested.get()));
}

void CocoaDownloads::destination_wanted(WKDownload* download, NSString* suggested,
                                        void (^answer)(NSURL*)) {
  if (Waiting* waiting = waiting_for(download)) {
    waiting->answer = ObjcPtr<DestinationAnswer>::adopt([answer copy]);
    waiting->suggested = ObjcPtr<NSString*>::share(suggested);
    return;
  }
  answer(destination(download, suggested));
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
    if (list_.running()) follow_progress();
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
DownloadPort::Restart CocoaDownloads::restart(DownloadId number, const std::string& url) {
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
      return DownloadPort::Restart::resumed;
    }
    NSURL* address = [NSURL URLWithString:ns_text(url)];
    if (address == nil) return DownloadPort::Restart::refused;
    [view_ startDownloadUsingRequest:[NSURLRequest requestWithURL:address] completionHandler:taken];
    return DownloadPort::Restart::afresh;
  }
  return DownloadPort::Restart::refused;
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
void CocoaDownloads::forget(DownloadId number) {
  auto found = engines_.find(number);
  if (found != engines_.end()) {
    found->second.get().delegate = nil;
    engines_.erase(found);
  }
  resume_data_.erase(number);
}

// "Open" goes to the file's default application as the opener's addresses do; "Show in
// Finder" selects it in its folder.
void open_with_default(const std::filesystem::path& file) {
  NSURL* url = [NSURL fileURLWithPath:ns_text(file.string())];
  open_default(std_text(url.absoluteString), [](std::expected<void, std::string>) {});
}

void show_in_finder(const std::filesystem::path& file) {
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
  for (auto waiting = waiting_.begin(); waiting != waiting_.end(); ++waiting) {
    if (waiting->second->engine.get() != download) continue;
    waiting_.erase(waiting);  // it ended while it waited: nothing to let on
    return;
  }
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
