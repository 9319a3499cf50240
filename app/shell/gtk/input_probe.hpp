#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "gobject_ptr.hpp"
#include "shell/window_controller.hpp"

namespace shell::gtk {

// Tells the window's controller of the user's input to the web view (pointer motion, buttons,
// keys, scrolling) and carries its probes out: a trivial script run in a world of the
// program's own, which the web process answers as soon as its main thread is free, and not
// while a page's script keeps it busy. The engine's own verdict on its process misses input
// that comes as motion first; this does not. Lives no longer than the web view and the
// recovery.
class InputProbe {
 public:
  InputProbe(WebKitWebView* view, WindowController& controller);
  ~InputProbe();
  InputProbe(const InputProbe&) = delete;
  InputProbe& operator=(const InputProbe&) = delete;

 private:
  struct Probe;

  static gboolean on_event(GtkWidget* widget, GdkEvent* event, gpointer self);
  static void on_answer(GObject* view, GAsyncResult* result, gpointer data);

  WebKitWebView* view_;
  WindowController& controller_;
  GObjectPtr<GCancellable> cancel_;  // cancelled when this goes: late answers find no one
};

}  // namespace shell::gtk
