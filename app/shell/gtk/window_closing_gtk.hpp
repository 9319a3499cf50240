#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/window_controller.hpp"

namespace shell::gtk {

// The window's close path on GTK, translated for its controller: the close button and the
// window manager (delete-event, which gtk_window_close emits too) ask the window to close;
// the engine's beforeunload question (a script dialog) says the page asks the user, and the
// engine's "close" is the page's consent (the port asks with webkit_web_view_try_close).
// Main thread only.
class WindowClosing {
 public:
  WindowClosing(GtkWindow* window, WebKitWebView* view, WindowController& controller);
  ~WindowClosing();
  WindowClosing(const WindowClosing&) = delete;
  WindowClosing& operator=(const WindowClosing&) = delete;

 private:
  static gboolean on_delete(GtkWidget* window, GdkEvent* event, gpointer self);
  static void on_close(WebKitWebView* view, gpointer self);
  static gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);

  GtkWindow* window_;
  WebKitWebView* view_;
  WindowController& controller_;
};

}  // namespace shell::gtk
