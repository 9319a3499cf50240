#include "tray.hpp"

#include <cstring>

#include "assumed_appkit.h"
#include "ns_text.hpp"

@interface QVTrayTarget : NSObject {
 @public
  shell::cocoa::Tray* owner;
}
- (void)chooseItem:(NSMenuItem*)sender;
- (void)iconEvent:(id)sender;
@end

@implementation QVTrayTarget

- (void)chooseItem:(NSMenuItem*)sender {
  if (owner != nullptr) owner->chosen(sender.tag);
}

- (void)iconEvent:(id)sender {
  (void)sender;
  if (owner != nullptr) owner->clicked([NSApp currentEvent]);
}

@end

namespace shell::cocoa {

namespace {

// Menu-bar images are 18 points high; the pixels keep their resolution.
constexpr CGFloat kIconPoints = 18;

struct Click {
  MouseButton button;
  ButtonState state;
};

std::optional<Click> click_of(NSEvent* event) {
  if (event == nil) return std::nullopt;
  NSEventType type = event.type;
  if (type == NSEventTypeLeftMouseDown) return Click{MouseButton::left, ButtonState::down};
  if (type == NSEventTypeLeftMouseUp) return Click{MouseButton::left, ButtonState::up};
  if (type == NSEventTypeRightMouseDown) return Click{MouseButton::right, ButtonState::down};
  if (type == NSEventTypeRightMouseUp) return Click{MouseButton::right, ButtonState::up};
  return std::nullopt;
}

ObjcPtr<NSMenu*> build_menu(const Menu& wanted, QVTrayTarget* target) {
  auto menu = ObjcPtr<NSMenu*>::adopt([[NSMenu alloc] initWithTitle:@""]);
  [menu.get() setAutoenablesItems:NO];
  NSInteger index = 0;
  for (const auto& item : wanted.items) {
    auto entry =
        ObjcPtr<NSMenuItem*>::adopt([[NSMenuItem alloc] initWithTitle:ns_text(item.text)
                                                               action:@selector(chooseItem:)
                                                        keyEquivalent:@""]);
    entry.get().target = target;
    entry.get().tag = index++;
    entry.get().enabled = item.enabled ? YES : NO;
    [menu.get() addItem:entry.get()];
  }
  return menu;
}

}  // namespace

NSImage* image_of(const Icon& icon) {
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4)
    return nil;
  NSBitmapImageRep* pixels =
      [[[NSBitmapImageRep alloc] initWithBitmapDataPlanes:nullptr
                                               pixelsWide:icon.width
                                               pixelsHigh:icon.height
                                            bitsPerSample:8
                                          samplesPerPixel:4
                                                 hasAlpha:YES
                                                 isPlanar:NO
                                           colorSpaceName:NSDeviceRGBColorSpace
                                             bitmapFormat:NSBitmapFormatAlphaNonpremultiplied
                                              bytesPerRow:icon.width * 4
                                             bitsPerPixel:32] autorelease];
  if (pixels == nil || pixels.bitmapData == nullptr) return nil;
  std::memcpy(pixels.bitmapData, icon.rgba.data(), icon.rgba.size());
  const NSSize points = NSMakeSize(kIconPoints, kIconPoints);
  pixels.size = points;
  NSImage* image = [[[NSImage alloc] initWithSize:points] autorelease];
  [image addRepresentation:pixels];
  // Each larger drawing is another representation of the same 18-point image: on a Retina
  // menu bar AppKit draws the one with enough pixels instead of blowing up the small one.
  for (const auto& rendition : icon.larger) {
    NSData* png = [NSData dataWithBytes:rendition.png.data() length:rendition.png.size()];
    NSBitmapImageRep* drawn = [NSBitmapImageRep imageRepWithData:png];
    if (drawn == nil) continue;
    drawn.size = points;
    [image addRepresentation:drawn];
  }
  return image;
}

Tray::Tray(TraySpec wanted, AppHandle app) : wanted_(std::move(wanted)), app_(app.weak()) {}

Tray::~Tray() {
  if (target_) target_.get()->owner = nullptr;
  if (item_) [[NSStatusBar systemStatusBar] removeStatusItem:item_.get()];
}

std::expected<std::unique_ptr<Tray>, std::string> Tray::create(TraySpec wanted, AppHandle app) {
  std::unique_ptr<Tray> tray(new Tray(std::move(wanted), std::move(app)));
  tray->target_ = ObjcPtr<QVTrayTarget*>::adopt([[QVTrayTarget alloc] init]);
  tray->target_.get()->owner = tray.get();
  tray->menu_ = build_menu(tray->wanted_.menu, tray->target_.get());
  tray->item_ = ObjcPtr<NSStatusItem*>::share(
      [[NSStatusBar systemStatusBar] statusItemWithLength:NSVariableStatusItemLength]);
  NSStatusBarButton* button = tray->item_.get().button;
  if (button == nil) return std::unexpected("the menu bar has no room for the icon");
  // An icon that does not make an image leaves the item without one; not an error.
  if (tray->wanted_.icon) {
    if (NSImage* image = image_of(*tray->wanted_.icon)) {
      [image setTemplate:tray->wanted_.icon_is_template ? YES : NO];
      button.image = image;
    }
  }
  button.toolTip = ns_text(tray->wanted_.tooltip);
  button.target = tray->target_.get();
  button.action = @selector(iconEvent:);
  [button sendActionOn:NSEventMaskLeftMouseDown | NSEventMaskLeftMouseUp |
                       NSEventMaskRightMouseDown | NSEventMaskRightMouseUp];
  return tray;
}

void Tray::chosen(NSInteger item_index) {
  const auto& items = wanted_.menu.items;
  if (item_index < 0 || static_cast<std::size_t>(item_index) >= items.size()) return;
  auto app = app_.lock();
  if (app && wanted_.on_menu) wanted_.on_menu(*app, items[static_cast<std::size_t>(item_index)].id);
}

// Every press and release is reported; the menu opens when the button that opens it is
// released, after the release has been reported.
void Tray::clicked(NSEvent* event) {
  auto click = click_of(event);
  if (!click) return;
  bool twice = click->state == ButtonState::up && event.clickCount == 2;
  TrayEvent reported{twice ? TrayEvent::Kind::double_click : TrayEvent::Kind::click, click->button,
                     click->state};
  if (wanted_.on_icon) wanted_.on_icon(reported);
  if (click->state != ButtonState::up) return;
  if (click->button == MouseButton::right ||
      (click->button == MouseButton::left && wanted_.menu_on_left_click))
    open_menu();
}

// The status item shows the menu in its place while it is attached; it is attached only
// for this click, so the item's own clicks keep reaching the icon handler.
void Tray::open_menu() {
  NSStatusItem* item = item_.get();
  item.menu = menu_.get();
  [item.button performClick:nil];
  item.menu = nil;
}

}  // namespace shell::cocoa
