#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>

#include "find_bar.hpp"
#include "page_dialogs_gtk.hpp"
#include "shell/window_controller.hpp"
#include "shell/window_keys.hpp"

namespace shell::gtk {

// What a window does for the keys and mouse buttons of shell::window_key: the way back and
// forward, reloading, printing, finding, undoing in text fields, full screen, closing and
// quitting.
//
// Keys the page may use itself (find, undo, print, reload) reach the page first: WebKitGTK
// hands a key the page did not take (no preventDefault, no editing) back to the widgets
// around the web view, where `column` hears it; a web app's own Ctrl+F or Ctrl+Z so wins, as
// in a browser. The window's own keys (Ctrl+W, Ctrl+Q, Alt+Left/Right) are taken at the
// window before any widget: WebKitGTK never hands arrow keys back, and a page must not keep
// the user from closing or going back.
class WindowCommands {
 public:
  struct Actions {
    std::function<void(bool open)> modal_dialog;  // a dialog of the program's opens or closes
    std::function<void()> quit;                   // as the tray's "Quit"
  };

  WindowCommands(GtkWidget* window, GtkWidget* column, WebKitWebView* view,
                 WindowController& controller, Actions actions);
  ~WindowCommands();
  WindowCommands(const WindowCommands&) = delete;
  WindowCommands& operator=(const WindowCommands&) = delete;

  GtkWidget* find_bar() const { return find_.widget(); }
  void run(WindowCommand command);

 private:
  static gboolean on_window_key(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean on_unused_key(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean on_button(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean on_window_state(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
  static gboolean on_print_request(WebKitWebView* view, WebKitPrintOperation* operation,
                                   gpointer self);

  void print(WebKitPrintOperation* operation);

  GtkWidget* window_;
  GtkWidget* column_;
  WebKitWebView* view_;
  WindowController& controller_;
  Actions actions_;
  FindBar find_;
  PageDialogs dialogs_;
  bool full_screen_ = false;  // as the window manager last reported
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // gone with this object
};

}  // namespace shell::gtk
