#include "downloads.hpp"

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
  (void)resumeData;
  if (owner != nullptr) owner->failed(download, error);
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

CocoaDownloads::CocoaDownloads() {
  delegate_ = ObjcPtr<QVDownloadDelegate*>::adopt([[QVDownloadDelegate alloc] init]);
  delegate_.get()->owner = this;
}

CocoaDownloads::~CocoaDownloads() {
  delegate_.get()->owner = nullptr;
  timers_.clear();
  bar_.reset();
  for (auto& [key, entry] : entries_) {
    entry.engine.get().delegate = nil;
    if (entry.download->running()) [entry.engine.get() cancel:nil];
  }
}

void CocoaDownloads::attach_bar(NSView* content, NSView* web_view) {
  bar_ = std::make_unique<DownloadBar>(
      content, web_view,
      [this](std::uint64_t number, DownloadAction action) { chosen(number, action); });
}

// The delegate property is weak: this object holds the delegate.
void CocoaDownloads::adopt(WKDownload* download) {
  download.delegate = delegate_.get();
  std::uint64_t number = next_id_++;
  auto changed = [this, number](const DownloadStatus& status) {
    if (bar_) bar_->show(number, status);
  };
  entries_[download] = Entry{number, ObjcPtr<WKDownload*>::share(download),
                             std::make_unique<Download>(std::move(changed))};
  follow_progress();
}

// WKDownload reports its bytes through its NSProgress; the bar reads them twice a second
// while anything runs.
void CocoaDownloads::follow_progress() {
  if (following_) return;
  following_ = true;
  timers_.start(std::chrono::milliseconds(500), [this] {
    following_ = false;
    for (auto& [key, entry] : entries_) {
      if (!entry.download->running()) continue;
      NSProgress* progress = entry.engine.get().progress;
      int64_t total = progress.totalUnitCount;
      entry.download->progress(
          static_cast<std::uint64_t>(std::max<int64_t>(0, progress.completedUnitCount)),
          total > 0 ? std::optional<std::uint64_t>(total) : std::nullopt);
    }
    if (running()) follow_progress();
  });
}

// "Open" goes to the file's default application as the opener's addresses do; "Show in
// Finder" selects it in its folder.
// Not called `id`, which would hide Objective-C's type of that name (and so `nil`).
void CocoaDownloads::chosen(std::uint64_t number, DownloadAction action) {
  auto found = entries_.begin();
  while (found != entries_.end() && found->second.id != number) ++found;
  if (found == entries_.end()) return;
  Entry& entry = found->second;
  const DownloadStatus& status = entry.download->status();
  NSURL* file = status.state == DownloadState::finished
                    ? [NSURL fileURLWithPath:ns_text(status.landed.string())]
                    : nil;
  switch (action) {
    case DownloadAction::cancel:
      if (entry.download->running()) [entry.engine.get() cancel:nil];
      return;
    case DownloadAction::open:
      if (file != nil)
        open_default(std_text(file.absoluteString), [](std::expected<void, std::string>) {});
      return;
    case DownloadAction::show_in_finder:
      if (file != nil) [[NSWorkspace sharedWorkspace] activateFileViewerSelectingURLs:@[ file ]];
      return;
    case DownloadAction::dismiss:
      if (entry.download->running()) return;
      if (bar_) bar_->remove(number);
      entries_.erase(found);
      return;
  }
}

CocoaDownloads::Entry* CocoaDownloads::find(WKDownload* download) {
  auto found = entries_.find(download);
  return found == entries_.end() ? nullptr : &found->second;
}

bool CocoaDownloads::running() const {
  for (const auto& [key, entry] : entries_)
    if (entry.download->running()) return true;
  return false;
}

void CocoaDownloads::cancel_all() {
  for (auto& [key, entry] : entries_)
    if (entry.download->running()) [entry.engine.get() cancel:nil];
}

// WKDownload refuses a destination where a file exists: the program's own placeholder,
// created exclusively under a random hidden name, is removed just before the name is handed
// over, and only that name is ever written.
NSURL* CocoaDownloads::destination(WKDownload* download, NSString* suggested) {
  Entry* entry = find(download);
  if (entry == nullptr) return nil;
  auto temp = entry->download->choose_destination(folder_for_downloads(), std_text(suggested));
  if (!temp) return nil;
  std::error_code ignored;
  std::filesystem::remove(*temp, ignored);
  return [NSURL fileURLWithPath:ns_text(temp->string())];
}

// The Downloads stack in the Dock learns of the file as it does from the system's browser.
void CocoaDownloads::finished(WKDownload* download) {
  Entry* entry = find(download);
  if (entry == nullptr) return;
  entry->download->finished();
  const DownloadStatus& status = entry->download->status();
  if (status.state != DownloadState::finished) return;
  [[NSDistributedNotificationCenter defaultCenter]
      postNotificationName:@"com.apple.DownloadFileFinished"
                    object:ns_text(status.landed.string())];
}

void CocoaDownloads::failed(WKDownload* download, NSError* error) {
  Entry* entry = find(download);
  if (entry == nullptr) return;
  if ([error.domain isEqualToString:NSURLErrorDomain] && error.code == NSURLErrorCancelled)
    entry->download->cancelled();
  else
    entry->download->failed(failure_for(error));
}

}  // namespace shell::cocoa
