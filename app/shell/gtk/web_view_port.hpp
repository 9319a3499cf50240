#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

#include "bar_gtk.hpp"
#include "downloads_gtk.hpp"
#include "glib_timers.hpp"
#include "gobject_ptr.hpp"
#include "shell/window_port.hpp"

namespace shell::gtk {

// What a window's controller asks of GTK and WebKitGTK, carried out on one window, its web
// view, its bar and the engine's downloads. Main thread only.
class GtkWindowPort : public WindowPort {
 public:
  // `close_now` destroys the window once the loop is back.
  GtkWindowPort(GtkWindow* window, WebKitWebView* view, std::function<void()> close_now);
  ~GtkWindowPort() override;
  GtkWindowPort(const GtkWindowPort&) = delete;
  GtkWindowPort& operator=(const GtkWindowPort&) = delete;

  // The window's bar and the engine's downloads, made once the controller is; both go
  // before this object, which is detached first.
  void attach(GtkBar& bar, WindowDownloads& downloads) {
    bar_ = &bar;
    downloads_ = &downloads;
  }
  // The window and its view are being destroyed: no question, script or timer outlives them,
  // and nothing more is drawn.
  void detach();

  bool can_load(const std::string&) const override { return true; }
  void load(const std::string& url) override;
  void reload() override { webkit_web_view_reload(view_); }
  std::string address() const override;
  void show_document(const std::string& url, const std::string& document) override;
  bool is_loading() const override { return webkit_web_view_is_loading(view_) != FALSE; }
  std::optional<std::string> history_address(int steps) const override;
  void go_in_history(int steps) override;
  void run_script(const std::string& world, const std::string& script,
                  std::function<void(bool)> answered) override;
  void end_web_process() override { webkit_web_view_terminate_web_process(view_); }
  void reveal() override;
  void ask(const WindowQuestion& question, std::function<void(bool)> answered) override;
  bool ask_page() override;
  void close_now() override { close_now_(); }
  // Nothing waits on GTK for a window kept open: the loop ends only once all have closed.
  void kept_open() override {}
  void render_bar(const BarModel& model) override {
    if (bar_ != nullptr) bar_->render(model);
  }
  void cancel_download(DownloadId id) override {
    if (downloads_ != nullptr) downloads_->cancel(id);
  }
  DownloadPort::Restart restart_download(DownloadId id, const std::string& url) override {
    return downloads_ != nullptr ? downloads_->restart(id, url) : DownloadPort::Restart::refused;
  }
  void download_forgotten(DownloadId id) override {
    if (downloads_ != nullptr) downloads_->forget(id);
  }
  void open_file(const std::filesystem::path& file) override { open_with_default(file); }
  void show_in_folder(const std::filesystem::path& file) override { show_in_file_manager(file); }
  // With G_MESSAGES_DEBUG=quorvel.
  void note(const std::string& line) override {
    g_log("quorvel", G_LOG_LEVEL_DEBUG, "%s", line.c_str());
  }
  TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fire) override {
    return timers_.start(delay, std::move(fire));
  }
  void cancel_timer(TimerId id) override { timers_.cancel(id); }
  Clock::time_point now() const override { return Clock::now(); }

 private:
  struct Script;
  static void on_script_answer(GObject* view, GAsyncResult* result, gpointer script);
  static void on_answer(GtkDialog* dialog, gint response, gpointer self);
  WebKitBackForwardListItem* history_item(int steps) const;

  GtkWindow* window_;
  WebKitWebView* view_;
  GtkBar* bar_ = nullptr;
  WindowDownloads* downloads_ = nullptr;
  std::function<void()> close_now_;
  GtkWidget* question_ = nullptr;  // the question while shown
  std::function<void(bool)> answered_;
  GObjectPtr<GCancellable> scripts_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  GlibTimers timers_;
};

}  // namespace shell::gtk
