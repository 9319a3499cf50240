#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>

#include "download_bar.hpp"
#include "gobject_ptr.hpp"
#include "shell/download.hpp"

namespace shell::gtk {

// Answers the view's response decisions: what the page marks as an attachment and what the
// engine cannot show is saved (the engine then reports a download on its web context);
// anything else is left to the engine. Decisions of other kinds are not looked at.
void save_downloads_of(WebKitWebView* view);

// The downloads one window started, from the engine's request for a destination to the row
// in the window's bar: the engine writes to the program's own temporary file (Download),
// which gets its name only once complete. Main thread only.
class WindowDownloads {
 public:
  WindowDownloads();
  ~WindowDownloads();  // what still runs is cancelled, and its file removed
  WindowDownloads(const WindowDownloads&) = delete;
  WindowDownloads& operator=(const WindowDownloads&) = delete;

  GtkWidget* bar() const { return bar_.widget(); }
  // A download the engine started from this window's view.
  void adopt(WebKitDownload* download);
  bool running() const;
  void cancel_all();

 private:
  struct Entry;
  static gboolean on_decide_destination(WebKitDownload* engine, gchar* suggested, gpointer entry);
  static void on_created_destination(WebKitDownload* engine, gchar* destination, gpointer entry);
  static void on_received_data(WebKitDownload* engine, guint64 length, gpointer entry);
  static void on_failed(WebKitDownload* engine, GError* error, gpointer entry);
  static void on_finished(WebKitDownload* engine, gpointer entry);

  void chosen(std::uint64_t id, DownloadAction action);

  DownloadBar bar_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, std::unique_ptr<Entry>> entries_;
};

}  // namespace shell::gtk
