#include "download_bar.hpp"

#include "ns_text.hpp"

// The buttons' target: one per row, held by the row (a control does not retain its target).
@interface QVDownloadRowTarget : NSObject {
 @public
  shell::cocoa::DownloadBar* owner;  // nullptr once the bar has gone
  std::uint64_t row_id;
}
// Every button of the row: its tag names the action.
- (void)choose:(NSButton*)sender;
@end

@implementation QVDownloadRowTarget

- (void)choose:(NSButton*)sender {
  if (owner != nullptr)
    owner->chosen(row_id, static_cast<shell::cocoa::DownloadAction>(sender.tag));
}

@end

namespace shell::cocoa {

namespace {

constexpr CGFloat kRowHeight = 44;
constexpr std::size_t kMaxRows = 4;

NSTextField* label(NSRect frame) {
  NSTextField* field = [[NSTextField alloc] initWithFrame:frame];
  field.editable = NO;
  field.selectable = NO;
  field.bezeled = NO;
  field.drawsBackground = NO;
  field.autoresizingMask = NSViewWidthSizable;
  return field;
}

NSButton* button(NSString* title, NSRect frame, id target, DownloadAction action) {
  NSButton* made = [[NSButton alloc] initWithFrame:frame];
  made.title = title;
  made.bezelStyle = NSRoundedBezelStyle;
  made.target = target;
  made.action = @selector(choose:);
  made.tag = static_cast<NSInteger>(action);
  made.autoresizingMask = NSViewMinXMargin;
  return made;
}

}  // namespace

DownloadBar::DownloadBar(NSView* content, NSView* web_view, Chosen chosen)
    : content_(content), web_view_(web_view), chosen_(std::move(chosen)) {}

DownloadBar::~DownloadBar() {
  for (auto& [id, row] : rows_) {
    row.target.get()->owner = nullptr;
    [row.view.get() removeFromSuperview];
  }
}

// From the right: ×, then "Cancel" or "Show in Finder" and "Open"; the texts take the rest.
DownloadBar::Row DownloadBar::make_row(std::uint64_t id) {
  Row row;
  CGFloat width = content_.bounds.size.width;
  row.view =
      ObjcPtr<NSView*>::adopt([[NSView alloc] initWithFrame:NSMakeRect(0, 0, width, kRowHeight)]);
  row.view.get().autoresizingMask = NSViewWidthSizable | NSViewMinYMargin;
  QVDownloadRowTarget* target = [[QVDownloadRowTarget alloc] init];
  target->owner = this;
  target->row_id = id;
  row.target = ObjcPtr<QVDownloadRowTarget*>::adopt(target);
  row.dismiss = ObjcPtr<NSButton*>::adopt(
      button(@"×", NSMakeRect(width - 40, 8, 32, 28), target, DownloadAction::dismiss));
  row.reveal =
      ObjcPtr<NSButton*>::adopt(button(@"Show in Finder", NSMakeRect(width - 180, 8, 136, 28),
                                       target, DownloadAction::show_in_finder));
  row.cancel = ObjcPtr<NSButton*>::adopt(
      button(@"Cancel", NSMakeRect(width - 130, 8, 86, 28), target, DownloadAction::cancel));
  row.open = ObjcPtr<NSButton*>::adopt(
      button(@"Open", NSMakeRect(width - 270, 8, 86, 28), target, DownloadAction::open));
  row.progress = ObjcPtr<NSProgressIndicator*>::adopt(
      [[NSProgressIndicator alloc] initWithFrame:NSMakeRect(width - 380, 14, 240, 16)]);
  row.progress.get().autoresizingMask = NSViewMinXMargin;
  row.progress.get().minValue = 0;
  row.progress.get().maxValue = 1;
  row.name = ObjcPtr<NSTextField*>::adopt(label(NSMakeRect(12, 22, width - 400, 18)));
  row.detail = ObjcPtr<NSTextField*>::adopt(label(NSMakeRect(12, 4, width - 400, 18)));
  for (NSView* part :
       {static_cast<NSView*>(row.name.get()), static_cast<NSView*>(row.detail.get()),
        static_cast<NSView*>(row.progress.get()), static_cast<NSView*>(row.open.get()),
        static_cast<NSView*>(row.cancel.get()), static_cast<NSView*>(row.reveal.get()),
        static_cast<NSView*>(row.dismiss.get())})
    [row.view.get() addSubview:part];
  [content_ addSubview:row.view.get()];
  return row;
}

void DownloadBar::show(std::uint64_t id, const DownloadStatus& status) {
  auto found = rows_.find(id);
  if (found == rows_.end()) {
    if (rows_.size() >= kMaxRows) {
      for (auto& [old_id, row] : rows_) {
        if (row.ended) {
          chosen_(old_id, DownloadAction::dismiss);
          break;
        }
      }
    }
    found = rows_.emplace(id, make_row(id)).first;
    lay_out();
  }
  Row& row = found->second;
  bool running = status.state == DownloadState::running;
  bool finished = status.state == DownloadState::finished;
  row.ended = !running;
  row.name.get().stringValue = ns_text(finished ? status.landed.filename().string() : status.name);
  row.detail.get().stringValue = ns_text(status.detail());
  if (auto fraction = status.fraction()) {
    row.progress.get().indeterminate = NO;
    row.progress.get().doubleValue = *fraction;
  } else {
    row.progress.get().indeterminate = YES;
  }
  row.progress.get().hidden = running ? NO : YES;
  row.cancel.get().hidden = running ? NO : YES;
  row.open.get().hidden = finished ? NO : YES;
  row.reveal.get().hidden = finished ? NO : YES;
  row.dismiss.get().hidden = running ? YES : NO;
}

void DownloadBar::remove(std::uint64_t id) {
  auto found = rows_.find(id);
  if (found == rows_.end()) return;
  found->second.target.get()->owner = nullptr;
  [found->second.view.get() removeFromSuperview];
  rows_.erase(found);
  lay_out();
}

// The rows from the top, oldest first; the web view below them. The content view is not
// flipped: y grows upwards.
void DownloadBar::lay_out() {
  NSRect bounds = content_.bounds;
  CGFloat bar = kRowHeight * static_cast<CGFloat>(rows_.size());
  CGFloat top = bounds.size.height;
  for (auto& [id, row] : rows_) {
    top -= kRowHeight;
    row.view.get().frame = NSMakeRect(0, top, bounds.size.width, kRowHeight);
  }
  web_view_.frame = NSMakeRect(0, 0, bounds.size.width, bounds.size.height - bar);
}

}  // namespace shell::cocoa
