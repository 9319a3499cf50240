// WebKit API that the public WebKit headers of the compile gate do not carry: the download
// API (macOS 11.3), WKDownload and WKDownloadDelegate, and the find configuration and result
// (macOS 10.15.4), declared as Apple's SDK declares them in <WebKit/WKDownload.h>,
// <WebKit/WKDownloadDelegate.h>, <WebKit/WKFindConfiguration.h> and
// <WebKit/WKFindResult.h>; the web view's history list (<WebKit/WKBackForwardList.h>,
// <WebKit/WKBackForwardListItem.h>, macOS 10.10); and the header field accessor of
// <Foundation/NSURLResponse.h> (macOS 10.15) that GNUstep lacks. On Apple platforms the SDK
// declares all of it and this header only includes it.
#pragma once

#import <Foundation/Foundation.h>
#import <WebKit/WKNavigationDelegate.h>

#if __has_include(<WebKit/WKDownload.h>)
#import <WebKit/WKDownload.h>
#import <WebKit/WKDownloadDelegate.h>
#else

NS_ASSUME_NONNULL_BEGIN

@protocol WKDownloadDelegate;

// <WebKit/WKDownload.h>: WKDownload conforms to NSProgressReporting.
API_AVAILABLE(macos(11.3))
@interface WKDownload : NSObject
@property(readonly) NSProgress* progress;
@property(nonatomic, readonly, nullable) NSURLRequest* originalRequest;
@property(nonatomic, readonly, weak) WKWebView* webView;
@property(nonatomic, weak) id<WKDownloadDelegate> delegate;
- (void)cancel:(void (^_Nullable)(NSData* _Nullable resumeData))completionHandler;
@end

API_AVAILABLE(macos(11.3))
@protocol WKDownloadDelegate <NSObject>
@required
- (void)download:(WKDownload*)download
    decideDestinationUsingResponse:(NSURLResponse*)response
                 suggestedFilename:(NSString*)suggestedFilename
                 completionHandler:(void (^)(NSURL* _Nullable destination))completionHandler;
@optional
- (void)downloadDidFinish:(WKDownload*)download;
- (void)download:(WKDownload*)download
    didFailWithError:(NSError*)error
          resumeData:(nullable NSData*)resumeData;
@end

NS_ASSUME_NONNULL_END

#endif

#if __has_include(<WebKit/WKFindConfiguration.h>)
#import <WebKit/WKFindConfiguration.h>
#import <WebKit/WKFindResult.h>
#else

NS_ASSUME_NONNULL_BEGIN

// <WebKit/WKFindConfiguration.h> and <WebKit/WKFindResult.h> (macOS 10.15.4): how
// findString:withConfiguration:completionHandler: searches, and what it found.
API_AVAILABLE(macos(10.15.4))
@interface WKFindConfiguration : NSObject <NSCopying>
@property(nonatomic) BOOL backwards;
@property(nonatomic) BOOL caseSensitive;
@property(nonatomic) BOOL wraps;
@end

API_AVAILABLE(macos(10.15.4))
@interface WKFindResult : NSObject <NSCopying>
@property(nonatomic, readonly) BOOL matchFound;
@end

NS_ASSUME_NONNULL_END

#endif

#if __has_include(<WebKit/WKBackForwardList.h>)
#import <WebKit/WKBackForwardList.h>
#import <WebKit/WKBackForwardListItem.h>
#else

NS_ASSUME_NONNULL_BEGIN

@interface WKBackForwardListItem : NSObject
@property(readonly, copy) NSURL* URL;
@property(readonly, copy) NSURL* initialURL;
@end

@interface WKBackForwardList : NSObject
// The item `index` entries from the current one (-1 back, 1 forward), nil past either end.
- (nullable WKBackForwardListItem*)itemAtIndex:(NSInteger)index;
@end

NS_ASSUME_NONNULL_END

#endif

#if defined(GNUSTEP)
NS_ASSUME_NONNULL_BEGIN
@interface NSHTTPURLResponse (AssumedFoundation)
- (nullable NSString*)valueForHTTPHeaderField:(NSString*)field;
@end
NS_ASSUME_NONNULL_END
#endif
