#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gobject_ptr.hpp"
#include "shell/download_list.hpp"

namespace shell::gtk {

// Answers the view's response decisions: what the page marks as an attachment and what the
// engine cannot show is saved (the engine then reports a download on its web context);
// anything else is left to the engine. Decisions of other kinds are not looked at.
void save_downloads_of(WebKitWebView* view);

// The file with its default application; the file selected in the file manager's folder
// (or the folder opened). Neither waits.
void open_with_default(const std::filesystem::path& file);
void show_in_file_manager(const std::filesystem::path& file);

// The engine's side of one window's downloads: WebKitDownload's signals told to the window's
// DownloadList, which decides, and the engine's cancel and download again carried out for it.
// The engine writes to the program's own temporary file, which gets its name only once
// complete. Main thread only.
class WindowDownloads {
 public:
  // `list`: the window controller's, which outlives this object.
  WindowDownloads(WebKitWebView* view, DownloadList& list);
  ~WindowDownloads();  // what still runs is cancelled, and its file removed
  WindowDownloads(const WindowDownloads&) = delete;
  WindowDownloads& operator=(const WindowDownloads&) = delete;

  // A download the engine started from this window's view.
  void adopt(WebKitDownload* download);

  void cancel(DownloadId id);
  DownloadPort::Restart restart(DownloadId id, const std::string& url);
  // The list let go of the download.
  void forget(DownloadId id);

 private:
  struct Entry;
  static gboolean on_decide_destination(WebKitDownload* engine, gchar* suggested, gpointer entry);
  static void on_created_destination(WebKitDownload* engine, gchar* destination, gpointer entry);
  static void on_received_data(WebKitDownload* engine, guint64 length, gpointer entry);
  static void on_failed(WebKitDownload* engine, GError* error, gpointer entry);
  static void on_finished(WebKitDownload* engine, gpointer entry);

  void bind(Entry& entry, WebKitDownload* engine);
  Entry* entry_of(WebKitDownload* engine);

  WebKitWebView* view_;
  DownloadList& list_;
  std::map<DownloadId, std::unique_ptr<Entry>> entries_;
  DownloadId restarting_ = 0;  // the download whose engine download is being started again
};

}  // namespace shell::gtk
