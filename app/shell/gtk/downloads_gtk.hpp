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
#include "shell/navigation_gestures.hpp"
#include "shell/window_controller.hpp"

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
// Each download the engine starts first waits for the controller's word on whether the page
// may download it; one refused is cancelled before it has a file. The engine writes to the
// program's own temporary file, which gets its name only once complete. Main thread only.
class WindowDownloads {
 public:
  // `controller` and `gestures`: the window's, which outlive this object.
  WindowDownloads(WebKitWebView* view, WindowController& controller,
                  const NavigationGestures& gestures);
  ~WindowDownloads();  // what still runs or waits is cancelled, and its file removed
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
  struct Waiting;
  static gboolean on_decide_destination(WebKitDownload* engine, gchar* suggested, gpointer entry);
  static void on_created_destination(WebKitDownload* engine, gchar* destination, gpointer entry);
  static void on_received_data(WebKitDownload* engine, guint64 length, gpointer entry);
  static void on_failed(WebKitDownload* engine, GError* error, gpointer entry);
  static void on_finished(WebKitDownload* engine, gpointer entry);
  static gboolean on_waiting_destination(WebKitDownload* engine, gchar* suggested,
                                         gpointer waiting);
  static void on_waiting_failed(WebKitDownload* engine, GError* error, gpointer waiting);
  static void on_waiting_ended(WebKitDownload* engine, gpointer waiting);

  void let_on(std::uint64_t waiting, bool go);

  void bind(Entry& entry, WebKitDownload* engine);
  Entry* entry_of(WebKitDownload* engine);

  WebKitWebView* view_;
  WindowController& controller_;
  DownloadList& list_;
  const NavigationGestures& gestures_;
  std::map<DownloadId, std::unique_ptr<Entry>> entries_;
  std::map<std::uint64_t, std::unique_ptr<Waiting>> waiting_;  // for the controller's word
  std::uint64_t next_waiting_ = 1;
  // The controller's word may come after this object has gone (at the controller's end).
  std::shared_ptr<WindowDownloads*> alive_;
  DownloadId restarting_ = 0;  // the download whose engine download is being started again
};

}  // namespace shell::gtk
