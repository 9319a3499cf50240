// Apple API that the backend uses and GNUstep's AppKit and Foundation do not declare, so
// that the backend can be type-checked on Linux. Each declaration is the one of Apple's
// SDK, with the SDK header it comes from; Apple's SDK declares all of it, so on Apple
// platforms this header is empty. Keep the list short: prefer API that both have.
#pragma once

#import <AppKit/AppKit.h>

#if defined(GNUSTEP)

NS_ASSUME_NONNULL_BEGIN

// <CarbonCore/MacTypes.h>, <AE/AEDataModel.h>, <AE/AppleEvents.h>: the "get URL" Apple
// Event that delivers the addresses of the application's own URL schemes. The codes are
// the four characters 'GURL' and '----'.
typedef unsigned int UInt32;
typedef UInt32 FourCharCode;
typedef FourCharCode AEEventClass;
typedef FourCharCode AEEventID;
typedef FourCharCode AEKeyword;
enum { kInternetEventClass = 0x4755524C, kAEGetURL = 0x4755524C };
enum { keyDirectObject = 0x2D2D2D2D };

// <AppKit/NSApplication.h>: the application's Dock tile (macOS 10.5), whose badge shows the
// web app's count.
@interface NSApplication (AssumedAppKitDockTile)
@property(readonly, strong) NSDockTile* dockTile;
@end

// <AppKit/NSWorkspace.h>: the default application for an address (macOS 10.6), which a link
// to another application is offered to.
@interface NSWorkspace (AssumedAppKitDefaultApplication)
- (nullable NSURL*)URLForApplicationToOpenURL:(NSURL*)url;
@end

// <Foundation/NSAppleEventDescriptor.h>
@interface NSAppleEventDescriptor (AssumedAppKit)
- (nullable NSAppleEventDescriptor*)paramDescriptorForKeyword:(AEKeyword)keyword;
@property(nullable, readonly, copy) NSString* stringValue;
@end

// <Foundation/NSAppleEventManager.h>
@interface NSAppleEventManager (AssumedAppKit)
+ (NSAppleEventManager*)sharedAppleEventManager;
- (void)setEventHandler:(id)handler
            andSelector:(SEL)handleEventSelector
          forEventClass:(AEEventClass)eventClass
             andEventID:(AEEventID)eventID;
- (void)removeEventHandlerForEventClass:(AEEventClass)eventClass andEventID:(AEEventID)eventID;
@end

// <AppKit/NSEvent.h> (macOS 10.12 names of the event types, masks and modifier flags).
static const NSEventType NSEventTypeLeftMouseDown = 1;
static const NSEventType NSEventTypeLeftMouseUp = 2;
static const NSEventType NSEventTypeRightMouseDown = 3;
static const NSEventType NSEventTypeRightMouseUp = 4;
static const NSEventType NSEventTypeApplicationDefined = 15;
static const NSEventMask NSEventMaskLeftMouseDown = 1ULL << NSEventTypeLeftMouseDown;
static const NSEventMask NSEventMaskLeftMouseUp = 1ULL << NSEventTypeLeftMouseUp;
static const NSEventMask NSEventMaskRightMouseDown = 1ULL << NSEventTypeRightMouseDown;
static const NSEventMask NSEventMaskRightMouseUp = 1ULL << NSEventTypeRightMouseUp;
static const NSEventModifierFlags NSEventModifierFlagControl = 1 << 18;
static const NSEventModifierFlags NSEventModifierFlagOption = 1 << 19;
static const NSEventModifierFlags NSEventModifierFlagCommand = 1 << 20;

// <AppKit/NSBitmapImageRep.h> (macOS 10.12 name).
static const NSBitmapFormat NSBitmapFormatAlphaNonpremultiplied = (NSBitmapFormat)(1 << 1);

// <AppKit/NSImage.h> (macOS 10.5): the accessors of the property "template", a name that
// Objective-C++ can only reach through them.
@interface NSImage (AssumedAppKit)
- (BOOL)isTemplate;
- (void)setTemplate:(BOOL)isTemplate;
@end

// <AppKit/NSStatusItem.h> (macOS 10.10).
@interface NSStatusItem (AssumedAppKit)
@property(readonly, strong, nullable) NSStatusBarButton* button;
@end

// <AppKit/NSApplication.h> (helpMenu macOS 10.6, activate macOS 14).
@interface NSApplication (AssumedAppKit)
@property(nullable, strong) NSMenu* helpMenu;
- (void)activate API_AVAILABLE(macos(14.0));
@end

// <AppKit/NSAlert.h> (macOS 10.5 accessory view, 10.9 sheet with a completion handler).
// <AppKit/NSEvent.h> (macOS 10.6 local monitors, 10.12 mask names).
static const NSEventMask NSEventMaskMouseMoved = NSMouseMovedMask;
static const NSEventMask NSEventMaskOtherMouseDown = NSOtherMouseDownMask;
static const NSEventMask NSEventMaskKeyDown = NSKeyDownMask;
static const NSEventMask NSEventMaskScrollWheel = NSScrollWheelMask;
static const NSEventType NSEventTypeKeyDown = NSKeyDown;
@interface NSEvent (AssumedAppKitMonitors)
+ (nullable id)addLocalMonitorForEventsMatchingMask:(NSEventMask)mask
                                            handler:(NSEvent* _Nullable (^)(NSEvent* event))block;
+ (void)removeMonitor:(id)eventMonitor;
@end

@interface NSAlert (AssumedAppKit)
@property(nullable, strong) NSView* accessoryView;
// The check box under the buttons (macOS 10.5).
@property BOOL showsSuppressionButton;
@property(readonly, strong, nullable) NSButton* suppressionButton;
- (void)beginSheetModalForWindow:(NSWindow*)sheetWindow
               completionHandler:(void (^_Nullable)(NSModalResponse returnCode))handler;
@end

// <WebKit/WKOpenPanelParameters.h> (macOS 10.12; allowsDirectories 10.13.4), which the
// compile gate's set of WebKit headers lacks.
@interface WKOpenPanelParameters : NSObject
@property(nonatomic, readonly) BOOL allowsMultipleSelection;
@property(nonatomic, readonly) BOOL allowsDirectories;
@end

// <AppKit/NSWindow.h> (macOS 10.12).
@interface NSWindow (AssumedAppKitTabbing)
@property(class) BOOL allowsAutomaticWindowTabbing;
@end

// <AppKit/NSWorkspace.h> (macOS 10.15).
@interface NSWorkspaceOpenConfiguration : NSObject <NSCopying>
+ (instancetype)configuration;
@property BOOL activates;
@end

@interface NSWorkspace (AssumedAppKit)
- (void)activateFileViewerSelectingURLs:(NSArray<NSURL*>*)fileURLs;
- (void)openURL:(NSURL*)url
        configuration:(NSWorkspaceOpenConfiguration*)configuration
    completionHandler:(void (^_Nullable)(NSRunningApplication* _Nullable app,
                                         NSError* _Nullable error))completionHandler;
@end

// <AppKit/NSAccessibilityProtocols.h> (macOS 10.10): the NSAccessibility protocol's
// properties, which NSView adopts.
@interface NSView (AssumedAccessibility)
@property(nullable, copy) NSString* accessibilityLabel;
@property(nullable, strong) id accessibilityValue;
@property(nullable, copy) NSString* accessibilityValueDescription;
@end

NS_ASSUME_NONNULL_END

#endif
