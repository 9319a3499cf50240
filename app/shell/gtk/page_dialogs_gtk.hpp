#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

#include "shell/dialog_policy.hpp"

namespace shell::gtk {

// The page's alert, confirm and prompt dialogs, and the check on its scripted print, as
// shell::DialogPolicy decides them: the window's own dialogs instead of the engine's, shown
// without blocking the window (its close, Ctrl+W and Ctrl+Q keep working while one is up),
// with "Don't allow more dialogs from this page" when the policy offers it. WebKitGTK's
// script-dialog names no frame, so a dialog names no origin rather than the web app's for
// what a frame in it asks. The page's "leave this page?" question stays the engine's own.
// Lives as long as its web view.
class PageDialogs {
 public:
  // `modal_dialog`: a dialog the page waits for opens or closes (the recovery then makes no
  // hang offer for that wait).
  PageDialogs(GtkWidget* window, WebKitWebView* view, std::function<void(bool open)> modal_dialog);
  ~PageDialogs();
  PageDialogs(const PageDialogs&) = delete;
  PageDialogs& operator=(const PageDialogs&) = delete;

  // The page's print(): whether its dialog may open now. One that opens is reported closed.
  bool scripted_print_may_open();
  void scripted_print_closed();

 private:
  static gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_response(GtkDialog* dialog, gint response, gpointer self);

  void show(WebKitScriptDialog* dialog, const DialogRequest& request,
            const DialogDecision& decision);
  // Answers the page (as cancelled unless `response` says otherwise) and takes the dialog away.
  void finish(gint response);

  GtkWidget* window_;
  WebKitWebView* view_;
  std::function<void(bool open)> modal_dialog_;
  DialogPolicy policy_;
  // The one dialog up, if any: the engine's (referenced), the window's, and its parts.
  WebKitScriptDialog* asked_ = nullptr;
  DialogRequest request_;
  GtkWidget* shown_ = nullptr;
  GtkWidget* entry_ = nullptr;  // a prompt's text
  GtkWidget* stop_ = nullptr;   // the offer to stop the page's dialogs
};

}  // namespace shell::gtk
