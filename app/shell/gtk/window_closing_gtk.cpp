/*
 * Connects signals of the window and its web view to static handlers, which get this object back
 * as user data and pass the event on to the controller, keeping no state of their own.
 */
#include "window_closing_gtk.hpp"

namespace shell::gtk {

WindowClosing::WindowClosing(GtkWindow* window, WebKitWebView* view, WindowController& controller)
    : window_(window), view_(view), controller_(controller) {
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_close), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
}

WindowClosing::~WindowClosing() {
  // The handlers hold a bare pointer to this object, so they must go before it does, while both
  // widgets still exist.
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
}

// The window stays until the controller closes it.
gboolean WindowClosing::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<WindowClosing*>(self)->controller_.request_close();
  // TRUE stops GTK's default handling, which would destroy the window at once.
  return TRUE;
}

void WindowClosing::on_close(WebKitWebView*, gpointer self) {
  static_cast<WindowClosing*>(self)->controller_.page_closed();
}

// The engine's own question runs as usual; the controller only learns that the page asked.
gboolean WindowClosing::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog,
                                         gpointer self) {
  // Alerts, confirms and prompts raise this signal too; they are not reported.
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    g_log("quorvel", G_LOG_LEVEL_DEBUG, "page asks before it is left");
    static_cast<WindowClosing*>(self)->controller_.page_asks_user();
  }
  return FALSE;
}

}  // namespace shell::gtk
