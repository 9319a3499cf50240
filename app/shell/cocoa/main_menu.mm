#include "main_menu.hpp"

#import <AppKit/AppKit.h>

#include <initializer_list>

#include "assumed_appkit.h"
#include "ns_text.hpp"
#include "objc_ptr.hpp"

namespace shell::cocoa {

namespace {

// One entry: a separator when title is nil. The action goes to the first responder
// (the focused web view, the key window or the application) unless it is the app's own.
struct Entry {
  NSString* title;
  SEL action;
  NSString* key;
  NSEventModifierFlags modifiers;
};

constexpr NSEventModifierFlags kCommand = NSEventModifierFlagCommand;

Entry separator() {
  return Entry{nil, nullptr, @"", 0};
}

NSMenu* submenu(NSMenu* bar, NSString* title, std::initializer_list<Entry> entries) {
  auto menu = ObjcPtr<NSMenu*>::adopt([[NSMenu alloc] initWithTitle:title]);
  for (const Entry& entry : entries) {
    if (entry.title == nil) {
      [menu.get() addItem:[NSMenuItem separatorItem]];
      continue;
    }
    auto item = ObjcPtr<NSMenuItem*>::adopt([[NSMenuItem alloc] initWithTitle:entry.title
                                                                       action:entry.action
                                                                keyEquivalent:entry.key]);
    item.get().keyEquivalentModifierMask = entry.modifiers;
    [menu.get() addItem:item.get()];
  }
  auto holder = ObjcPtr<NSMenuItem*>::adopt([[NSMenuItem alloc] initWithTitle:title
                                                                       action:nullptr
                                                                keyEquivalent:@""]);
  holder.get().submenu = menu.get();
  [bar addItem:holder.get()];
  return menu.get();
}

}  // namespace

void install_main_menu(const std::string& product_name) {
  NSString* name = ns_text(product_name);
  auto bar = ObjcPtr<NSMenu*>::adopt([[NSMenu alloc] initWithTitle:@""]);
  auto services = ObjcPtr<NSMenu*>::adopt([[NSMenu alloc] initWithTitle:@"Services"]);

  NSMenu* app =
      submenu(bar.get(), name,
              {
                  {[@"About " stringByAppendingString:name],
                   @selector(orderFrontStandardAboutPanel:), @"", 0},
                  separator(),
                  {@"Services", nullptr, @"", 0},
                  separator(),
                  {[@"Hide " stringByAppendingString:name], @selector(hide:), @"h", kCommand},
                  {@"Hide Others", @selector(hideOtherApplications:), @"h",
                   kCommand | NSEventModifierFlagOption},
                  {@"Show All", @selector(unhideAllApplications:), @"", 0},
                  separator(),
                  {[@"Quit " stringByAppendingString:name], @selector(terminate:), @"q", kCommand},
              });
  [app itemWithTitle:@"Services"].submenu = services.get();
  [NSApp setServicesMenu:services.get()];

  submenu(bar.get(), @"File",
          {
              {@"Close Window", @selector(performClose:), @"w", kCommand},
              separator(),
              {@"Print…", @selector(printWebPage:), @"p", kCommand},
          });
  submenu(bar.get(), @"Edit",
          {
              {@"Undo", @selector(undo:), @"z", kCommand},
              {@"Redo", @selector(redo:), @"Z", kCommand},
              separator(),
              {@"Cut", @selector(cut:), @"x", kCommand},
              {@"Copy", @selector(copy:), @"c", kCommand},
              {@"Paste", @selector(paste:), @"v", kCommand},
              {@"Select All", @selector(selectAll:), @"a", kCommand},
              separator(),
              {@"Find…", @selector(findInWebPage:), @"f", kCommand},
              {@"Find Next", @selector(findNextInWebPage:), @"g", kCommand},
              {@"Find Previous", @selector(findPreviousInWebPage:), @"G", kCommand},
              {@"Use Selection for Find", @selector(useSelectionForFindInWebPage:), @"e", kCommand},
          });
  // Back, Forward and Reload are WKWebView's own actions (goBack:, goForward:, reload:); the
  // navigations they start go through the window's policy like any other.
  submenu(bar.get(), @"View",
          {
              {@"Back", @selector(goBack:), @"[", kCommand},
              {@"Forward", @selector(goForward:), @"]", kCommand},
              {@"Reload Page", @selector(reload:), @"r", kCommand},
              separator(),
              {@"Enter Full Screen", @selector(toggleFullScreen:), @"f",
               kCommand | NSEventModifierFlagControl},
          });
  NSMenu* window = submenu(bar.get(), @"Window",
                           {
                               {@"Minimize", @selector(performMiniaturize:), @"m", kCommand},
                               {@"Zoom", @selector(performZoom:), @"", 0},
                               separator(),
                               {@"Bring All to Front", @selector(arrangeInFront:), @"", 0},
                           });
  // No help book: the item opens the service's help page, through the key window (its
  // delegate knows the service); with no window open AppKit greys it out.
  NSMenu* help = submenu(
      bar.get(), @"Help",
      {{[name stringByAppendingString:@" Help"], @selector(openHelpPage:), @"?", kCommand}});
  [NSApp setMainMenu:bar.get()];
  [NSApp setWindowsMenu:window];
  [NSApp setHelpMenu:help];
}

}  // namespace shell::cocoa
