#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

#include "downloads_gtk.hpp"
#include "glib_timers.hpp"
#include "shell/close_policy.hpp"

namespace shell::gtk {

// The window's close path on GTK: the close button and the window manager (delete-event,
// which gtk_window_close emits too) and the program's own requests go to the ClosePolicy;
// this class only translates. The page is asked with webkit_web_view_try_close, whose
// beforeunload question is the engine's own script dialog; the engine's "close" is the
// page's consent. Main thread only.
class WindowClosing : public ClosingWindow {
 public:
  // `asked`: the user asked the window to close (its close button, the window manager); the
  // owner then calls request(). `close_now` destroys the window. `automation`: a driven
  // session's "close window", which the engine reports as the same "close", is obeyed.
  WindowClosing(GtkWindow* window, WebKitWebView* view, WindowDownloads& downloads, bool automation,
                std::function<void()> asked, std::function<void()> close_now);
  ~WindowClosing() override;
  WindowClosing(const WindowClosing&) = delete;
  WindowClosing& operator=(const WindowClosing&) = delete;

  void request() {
    if (window_ != nullptr) policy_.requested();
  }
  // Lets go of the window and its view (being destroyed) and of every question and timer.
  // The object itself may be on the stack (it closed the window): its owner deletes it
  // later.
  void detach();

  bool downloads_running() const override { return downloads_.running(); }
  void ask_about_downloads() override;
  void cancel_downloads() override { downloads_.cancel_all(); }
  bool ask_page() override;
  void close_now() override { close_now_(); }
  TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fire) override {
    return timers_.start(delay, std::move(fire));
  }
  void cancel_timer(TimerId id) override { timers_.cancel(id); }

 private:
  static gboolean on_delete(GtkWidget* window, GdkEvent* event, gpointer self);
  static void on_close(WebKitWebView* view, gpointer self);
  static gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
  static void on_downloads_answer(GtkDialog* dialog, gint response, gpointer self);

  GtkWindow* window_;
  WebKitWebView* view_;
  WindowDownloads& downloads_;
  bool automation_;
  std::function<void()> asked_;
  std::function<void()> close_now_;
  GtkWidget* question_ = nullptr;  // the downloads question while shown
  GlibTimers timers_;
  ClosePolicy policy_{*this};  // gone before the timers it cancels
};

}  // namespace shell::gtk
