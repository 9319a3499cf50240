#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

#include "downloads_gtk.hpp"
#include "glib_timers.hpp"
#include "gobject_ptr.hpp"
#include "shell/bar.hpp"
#include "shell/window_controller.hpp"
#include "shell/window_port.hpp"

namespace shell::gtk {

// What a window's controller asks of GTK and WebKitGTK, carried out on one window and its web
// view; the answers (the hang offer's, the downloads question's) go back to the controller.
// Main thread only.
class GtkWindowPort : public WindowPort {
 public:
  // `close_now` destroys the window once the loop is back.
  GtkWindowPort(GtkWindow* window, WebKitWebView* view, WindowDownloads& downloads,
                WindowBar& bar, std::function<void()> close_now);
  ~GtkWindowPort() override;
  GtkWindowPort(const GtkWindowPort&) = delete;
  GtkWindowPort& operator=(const GtkWindowPort&) = delete;

  // The controller that hears the answers; it goes before this object.
  void attach(WindowController& controller) { controller_ = &controller; }
  // The window and its view are being destroyed: no question, script or timer outlives them.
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
  void offer_hang_choice(bool shown) override;
  void end_web_process() override { webkit_web_view_terminate_web_process(view_); }
  void reveal() override;
  bool downloads_running() const override { return downloads_.running(); }
  void ask_about_downloads() override;
  void cancel_downloads() override { downloads_.cancel_all(); }
  bool ask_page() override;
  void close_now() override { close_now_(); }
  // Nothing waits on GTK for a window kept open: the loop ends only once all have closed.
  void kept_open() override {}
  TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fire) override {
    return timers_.start(delay, std::move(fire));
  }
  void cancel_timer(TimerId id) override { timers_.cancel(id); }
  Clock::time_point now() const override { return Clock::now(); }

 private:
  struct Script;
  static void on_script_answer(GObject* view, GAsyncResult* result, gpointer script);
  static void on_downloads_answer(GtkDialog* dialog, gint response, gpointer self);
  WebKitBackForwardListItem* history_item(int steps) const;

  GtkWindow* window_;
  WebKitWebView* view_;
  WindowDownloads& downloads_;
  WindowBar& bar_;  // the window's, which outlives this port's offers (withdrawn on detach)
  bool offered_ = false;
  std::function<void()> close_now_;
  WindowController* controller_ = nullptr;
  GtkWidget* question_ = nullptr;  // the downloads question while shown
  GObjectPtr<GCancellable> scripts_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  GlibTimers timers_;
};

}  // namespace shell::gtk
