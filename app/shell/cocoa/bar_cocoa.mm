#include "bar_cocoa.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "assumed_appkit.h"
#include "ns_text.hpp"

// A button's target: what pressing it hands back to the bar (a control does not retain its
// target; the bar holds it).
@interface QVBarButtonTarget : NSObject {
 @public
  shell::cocoa::CocoaBar* owner;  // nullptr once the bar has gone
  shell::BarRowId row;
  int choice;
}
- (void)press:(NSButton*)sender;
@end

@implementation QVBarButtonTarget

- (void)press:(NSButton*)sender {
  (void)sender;
  if (owner != nullptr) owner->model().press(row, choice);
}

@end

// The rows' view in the scroll view: from the top down, as they are read.
@interface QVBarRowsView : NSView
@end

@implementation QVBarRowsView

- (BOOL)isFlipped {
  return YES;
}

@end

// Hears the content view change size.
@interface QVBarLayout : NSObject {
 @public
  shell::cocoa::CocoaBar* owner;  // nullptr once the bar has gone
}
- (void)contentResized:(NSNotification*)notification;
@end

@implementation QVBarLayout

- (void)contentResized:(NSNotification*)notification {
  (void)notification;
  if (owner != nullptr) owner->lay_out();
}

@end

namespace shell::cocoa {

namespace {

constexpr CGFloat kRowHeight = 44;

// Mnemonics are GTK's: a Mac button says its text without the mark.
NSString* plain_label(const std::string& label) {
  std::string plain;
  for (char c : label)
    if (c != '_') plain += c;
  return ns_text(plain);
}

NSTextField* label_field() {
  NSTextField* field = [[NSTextField alloc] initWithFrame:NSZeroRect];
  field.editable = NO;
  field.selectable = NO;
  field.bezeled = NO;
  field.drawsBackground = NO;
  return field;
}

}  // namespace

CocoaBar::CocoaBar(NSView* content, NSView* web_view) : content_(content), web_view_(web_view) {
  scroll_ = ObjcPtr<NSScrollView*>::adopt([[NSScrollView alloc] initWithFrame:NSZeroRect]);
  NSScrollView* scroll = scroll_.get();
  scroll.hasVerticalScroller = YES;
  scroll.autohidesScrollers = YES;
  scroll.drawsBackground = NO;
  scroll.hidden = YES;
  rows_view_ = ObjcPtr<NSView*>::adopt([[QVBarRowsView alloc] initWithFrame:NSZeroRect]);
  scroll.documentView = rows_view_.get();
  [content_ addSubview:scroll];
  layout_ = ObjcPtr<QVBarLayout*>::adopt([[QVBarLayout alloc] init]);
  layout_.get()->owner = this;
  content_.postsFrameChangedNotifications = YES;
  [[NSNotificationCenter defaultCenter] addObserver:layout_.get()
                                           selector:@selector(contentResized:)
                                               name:NSViewFrameDidChangeNotification
                                             object:content_];
}

CocoaBar::~CocoaBar() {
  [[NSNotificationCenter defaultCenter] removeObserver:layout_.get()];
  layout_.get()->owner = nullptr;
  for (auto& [id, row] : rows_)
    for (auto& button : row.buttons) button.target.get()->owner = nullptr;
  [scroll_.get() removeFromSuperview];
}

void CocoaBar::render(const BarModel& model) {
  for (auto it = rows_.begin(); it != rows_.end();) {
    bool kept = std::any_of(model.rows.begin(), model.rows.end(),
                            [&](const BarRow& row) { return row.id == it->first; });
    if (kept) {
      ++it;
      continue;
    }
    for (auto& button : it->second.buttons) button.target.get()->owner = nullptr;
    [it->second.view.get() removeFromSuperview];
    it = rows_.erase(it);
  }
  order_.clear();
  for (const BarRow& row : model.rows) {
    auto found = rows_.find(row.id);
    if (found == rows_.end()) found = rows_.emplace(row.id, make_row()).first;
    update(found->second, row);
    order_.push_back(row.id);
  }
  lay_out();
}

CocoaBar::Row CocoaBar::make_row() {
  Row made;
  made.view = ObjcPtr<NSView*>::adopt([[NSView alloc] initWithFrame:NSZeroRect]);
  made.text = ObjcPtr<NSTextField*>::adopt(label_field());
  made.detail = ObjcPtr<NSTextField*>::adopt(label_field());
  made.progress =
      ObjcPtr<NSProgressIndicator*>::adopt([[NSProgressIndicator alloc] initWithFrame:NSZeroRect]);
  made.progress.get().minValue = 0;
  made.progress.get().maxValue = 1;
  for (NSView* part :
       {static_cast<NSView*>(made.text.get()), static_cast<NSView*>(made.detail.get()),
        static_cast<NSView*>(made.progress.get())})
    [made.view.get() addSubview:part];
  [rows_view_.get() addSubview:made.view.get()];
  return made;
}

void CocoaBar::update(Row& shown, const BarRow& row) {
  shown.text.get().stringValue = ns_text(row.text);
  shown.detail.get().stringValue = ns_text(row.detail);
  shown.detail.get().hidden = row.detail.empty() ? YES : NO;
  shown.detail.get().textColor =
      row.tone == BarTone::error ? [NSColor redColor] : [NSColor secondaryLabelColor];
  NSProgressIndicator* progress = shown.progress.get();
  progress.hidden = row.progress ? NO : YES;
  if (row.progress) {
    if (row.progress->fraction) {
      progress.indeterminate = NO;
      progress.doubleValue = *row.progress->fraction;
      progress.accessibilityValue = @(*row.progress->fraction);
    } else {
      progress.indeterminate = YES;
    }
    progress.accessibilityLabel = ns_text(row.progress->name);
    progress.accessibilityValueDescription = ns_text(row.progress->value);
  }
  set_buttons(shown, row);
}

// A button keeps its view (and so the keyboard focus) while its place holds one of its kind.
void CocoaBar::set_buttons(Row& shown, const BarRow& row) {
  std::size_t kept = 0;
  while (kept < shown.buttons.size() && kept < row.buttons.size() &&
         shown.buttons[kept].close == row.buttons[kept].close)
    ++kept;
  for (std::size_t i = kept; i < shown.buttons.size(); ++i) {
    shown.buttons[i].target.get()->owner = nullptr;
    [shown.buttons[i].view.get() removeFromSuperview];
  }
  shown.buttons.resize(kept);
  for (std::size_t i = 0; i < row.buttons.size(); ++i) {
    const BarButton& wanted = row.buttons[i];
    if (i >= kept) {
      Button made;
      made.close = wanted.close;
      made.target = ObjcPtr<QVBarButtonTarget*>::adopt([[QVBarButtonTarget alloc] init]);
      made.target.get()->owner = this;
      made.view = ObjcPtr<NSButton*>::adopt([[NSButton alloc] initWithFrame:NSZeroRect]);
      made.view.get().bezelStyle = NSRoundedBezelStyle;
      made.view.get().target = made.target.get();
      made.view.get().action = @selector(press:);
      [shown.view.get() addSubview:made.view.get()];
      shown.buttons.push_back(std::move(made));
    }
    Button& button = shown.buttons[i];
    button.target.get()->row = row.id;
    button.target.get()->choice = wanted.choice;
    button.view.get().title = wanted.close ? @"×" : plain_label(wanted.label);
    button.view.get().accessibilityLabel = ns_text(wanted.name);
    button.view.get().toolTip = wanted.close ? ns_text(wanted.name) : nil;
  }
}

// From the right: the buttons in their order, the progress indicator, then the texts.
void CocoaBar::place_parts(Row& shown, CGFloat width) {
  CGFloat right = width - 8;
  for (auto it = shown.buttons.rbegin(); it != shown.buttons.rend(); ++it) {
    NSButton* button = it->view.get();
    [button sizeToFit];
    CGFloat wide = it->close ? 32 : std::max<CGFloat>(80, button.frame.size.width + 16);
    right -= wide;
    button.frame = NSMakeRect(right, 8, wide, 28);
    right -= 6;
  }
  if (![shown.progress.get() isHidden]) {
    right -= 240;
    shown.progress.get().frame = NSMakeRect(right, 14, 240, 16);
    right -= 12;
  }
  CGFloat texts = std::max<CGFloat>(0, right - 12);
  bool two_lines = ![shown.detail.get() isHidden];
  shown.text.get().frame = NSMakeRect(12, two_lines ? 4 : 13, texts, 18);
  shown.detail.get().frame = NSMakeRect(12, 22, texts, 18);
}

// The rows from the top (the rows' view is flipped); the bar takes at most a third of the
// content view and scrolls within it; the web view keeps the rest. The content view is not
// flipped: y grows upwards.
void CocoaBar::lay_out() {
  NSRect bounds = content_.bounds;
  CGFloat width = bounds.size.width;
  CGFloat total = kRowHeight * static_cast<CGFloat>(order_.size());
  CGFloat bar = std::min(total, std::floor(bounds.size.height / 3));
  rows_view_.get().frame = NSMakeRect(0, 0, width, total);
  CGFloat top = 0;
  for (const BarRowId& id : order_) {
    Row& row = rows_.at(id);
    row.view.get().frame = NSMakeRect(0, top, width, kRowHeight);
    place_parts(row, width);
    top += kRowHeight;
  }
  scroll_.get().hidden = order_.empty() ? YES : NO;
  scroll_.get().frame = NSMakeRect(0, bounds.size.height - bar, width, bar);
  web_view_.frame = NSMakeRect(0, 0, width, bounds.size.height - bar);
}

}  // namespace shell::cocoa
