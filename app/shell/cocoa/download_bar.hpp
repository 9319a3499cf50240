// The downloads' notices at the top of the window on macOS, above the web view: one row per
// download with its name and how far it is, "Cancel" while it runs, "Open" and "Show in
// Finder" once it has arrived, or why it did not; a finished or failed row stays until
// closed (×) or pushed out by newer ones. Blocks nothing.
#pragma once

#import <AppKit/AppKit.h>

#include <cstdint>
#include <functional>
#include <map>

#include "objc_ptr.hpp"
#include "shell/download.hpp"

@class QVDownloadRowTarget;

namespace shell::cocoa {

enum class DownloadAction { cancel, open, show_in_finder, dismiss };

class DownloadBar {
 public:
  using Chosen = std::function<void(std::uint64_t id, DownloadAction action)>;

  // `content`: the window's content view, which holds the bar and the web view; the web view
  // keeps the rest of it.
  DownloadBar(NSView* content, NSView* web_view, Chosen chosen);
  ~DownloadBar();
  DownloadBar(const DownloadBar&) = delete;
  DownloadBar& operator=(const DownloadBar&) = delete;

  void show(std::uint64_t id, const DownloadStatus& status);
  void remove(std::uint64_t id);
  void chosen(std::uint64_t id, DownloadAction action) { chosen_(id, action); }

 private:
  struct Row {
    ObjcPtr<NSView*> view;
    ObjcPtr<NSTextField*> name;
    ObjcPtr<NSTextField*> detail;
    ObjcPtr<NSProgressIndicator*> progress;
    ObjcPtr<NSButton*> cancel;
    ObjcPtr<NSButton*> open;
    ObjcPtr<NSButton*> reveal;
    ObjcPtr<NSButton*> dismiss;
    ObjcPtr<QVDownloadRowTarget*> target;
    bool ended = false;
  };
  Row make_row(std::uint64_t id);
  void lay_out();

  NSView* content_;  // the window's, which outlives this object
  NSView* web_view_;
  Chosen chosen_;
  std::map<std::uint64_t, Row> rows_;  // oldest first
};

}  // namespace shell::cocoa
