// The menu-bar icon: an NSStatusItem with the icon's image and tooltip, its menu, and the
// icon's click events.
#pragma once

#import <AppKit/AppKit.h>

#include <expected>
#include <memory>
#include <string>

#include "objc_ptr.hpp"
#include "shell/app_handle.hpp"
#include "shell/types.hpp"

@class QVTrayTarget;

namespace shell::cocoa {

class Tray {
 public:
  static std::expected<std::unique_ptr<Tray>, std::string> create(TraySpec wanted, AppHandle app);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // Called by the target on the main thread.
  void chosen(NSInteger item_index);
  void clicked(NSEvent* event);

 private:
  Tray(TraySpec wanted, AppHandle app);
  void open_menu();

  TraySpec wanted_;
  WeakAppHandle app_;  // the application owns the tray
  ObjcPtr<NSStatusItem*> item_;
  ObjcPtr<NSMenu*> menu_;
  ObjcPtr<QVTrayTarget*> target_;
};

// An image of the icon's pixels, or nil when they do not make one.
NSImage* image_of(const Icon& icon);

}  // namespace shell::cocoa
