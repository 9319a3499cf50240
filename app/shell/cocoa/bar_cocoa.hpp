// The window's bar on macOS, drawn from the neutral model at the top of the window's content
// view, above the web view: one row per model row with its texts, a progress indicator and
// its buttons, each named for VoiceOver (accessibilityLabel; the progress indicator's value
// with accessibilityValue and accessibilityValueDescription). The rows scroll within a third
// of the window at most; the web view keeps the rest. Main thread only.
#pragma once

#import <AppKit/AppKit.h>

#include <map>
#include <vector>

#include "objc_ptr.hpp"
#include "shell/bar.hpp"

@class QVBarButtonTarget;
@class QVBarLayout;

namespace shell::cocoa {

class CocoaBar : public BarView {
 public:
  // `content`: the window's content view, which holds the bar and the web view; both outlive
  // this object.
  CocoaBar(NSView* content, NSView* web_view);
  ~CocoaBar() override;
  CocoaBar(const CocoaBar&) = delete;
  CocoaBar& operator=(const CocoaBar&) = delete;

  WindowBar& model() { return model_; }
  void render(const BarModel& model) override;
  // The content view changed size: the bar keeps to its third.
  void lay_out();

 private:
  struct Button {
    ObjcPtr<NSButton*> view;
    ObjcPtr<QVBarButtonTarget*> target;
    bool close = false;
  };
  struct Row {
    ObjcPtr<NSView*> view;
    ObjcPtr<NSTextField*> text;
    ObjcPtr<NSTextField*> detail;
    ObjcPtr<NSProgressIndicator*> progress;
    std::vector<Button> buttons;
  };
  Row make_row();
  void update(Row& shown, const BarRow& row);
  void set_buttons(Row& shown, const BarRow& row);
  void place_parts(Row& shown, CGFloat width);

  NSView* content_;
  NSView* web_view_;
  ObjcPtr<NSScrollView*> scroll_;
  ObjcPtr<NSView*> rows_view_;    // the scroll view's document: the rows from the top
  ObjcPtr<QVBarLayout*> layout_;  // tells lay_out of the content view's new size
  std::map<BarRowId, Row> rows_;
  std::vector<BarRowId> order_;  // top to bottom
  WindowBar model_{*this};
};

}  // namespace shell::cocoa
