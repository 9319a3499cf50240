#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "glib_timers.hpp"
#include "gobject_ptr.hpp"
#include "shell/bar.hpp"
#include "shell/download_list.hpp"

namespace shell::gtk {

// Answers the view's response decisions: what the page marks as an attachment and what the
// engine cannot show is saved (the engine then reports a download on its web context);
// anything else is left to the engine. Decisions of other kinds are not looked at.
void save_downloads_of(WebKitWebView* view);

// The engine's side of one window's downloads: WebKitDownload's signals told to the window's
// DownloadList, which decides, and what the list asks carried out (the engine's cancel and
// download, the default handler, the file manager, its rows on the window's bar). The engine
// writes to the program's own temporary file, which gets its name only once complete.
// Main thread only.
class WindowDownloads : public DownloadPort {
 public:
  WindowDownloads(WebKitWebView* view, WindowBar& bar);
  ~WindowDownloads() override;  // what still runs is cancelled, and its file removed
  WindowDownloads(const WindowDownloads&) = delete;
  WindowDownloads& operator=(const WindowDownloads&) = delete;

  // A download the engine started from this window's view.
  void adopt(WebKitDownload* download);
  bool running() const { return list_.running(); }
  void cancel_all() { list_.cancel_all(); }

  void cancel(DownloadId id) override;
  Restart restart(DownloadId id, const std::string& url) override;
  void open(const std::filesystem::path& file) override;
  void show_in_folder(const std::filesystem::path& file) override;
  void show_rows(const std::vector<BarRow>& rows) override;
  void state_changed(DownloadId id, const DownloadStatus& status) override;
  TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fire) override {
    return timers_.start(delay, std::move(fire));
  }
  void cancel_timer(TimerId id) override { timers_.cancel(id); }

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
  WindowBar& bar_;
  GlibTimers timers_;
  std::map<DownloadId, std::unique_ptr<Entry>> entries_;
  DownloadId restarting_ = 0;  // the download whose engine download is being started again
  std::map<DownloadId, std::string> logged_;  // each one's state as last named in the debug output
  std::map<std::uint64_t, std::string> lines_;  // the list's own rows, as last named there
  DownloadList list_{*this};                    // first to go: it may still cancel timers
};

}  // namespace shell::gtk
