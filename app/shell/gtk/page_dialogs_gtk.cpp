/*
 * Puts a page's alert, confirm and prompt in the window's own GTK dialogs without a nested main
 * loop. The engine's signal asks policy_ whether the dialog may show; if so, show() builds the
 * widgets and returns, and the page keeps waiting until the response signal brings finish(), which
 * writes the answer, closes the engine's dialog and reports back to policy_. A non-null asked_
 * means a dialog is up. The page's print shares policy_ but none of the widget state.
 */
#include "page_dialogs_gtk.hpp"

#include <optional>
#include <utility>

namespace shell::gtk {

namespace {

DialogPolicy::Clock::time_point now() {
  return DialogPolicy::Clock::now();
}

// Empty for a type without a counterpart here; the caller then returns FALSE and the engine puts
// up its own dialog.
std::optional<DialogKind> kind_of(WebKitScriptDialogType type) {
  switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      return DialogKind::alert;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      return DialogKind::confirm;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      return DialogKind::prompt;
    default:
      return std::nullopt;
  }
}

}  // namespace

PageDialogs::PageDialogs(GtkWidget* window, WebKitWebView* view,
                         std::function<void(bool open)> modal_dialog)
    : window_(window), view_(view), modal_dialog_(std::move(modal_dialog)) {
  g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
}

PageDialogs::~PageDialogs() {
  // The handlers carry a bare `this`, so they have to go before the object does.
  g_signal_handlers_disconnect_by_data(view_, this);
  if (asked_ == nullptr) return;
  // The window goes with its dialog up: the page is answered as if it had been cancelled.
  modal_dialog_ = nullptr;
  // With the callback cleared above, the owner hears nothing during teardown; a confirm gets false
  // and a prompt stays unset.
  finish(GTK_RESPONSE_CANCEL);
}

bool PageDialogs::scripted_print_may_open() {
  auto decision = policy_.asked({DialogKind::print, "", true}, now());
  g_log("quorvel", G_LOG_LEVEL_DEBUG, "page print %s", decision.show ? "shown" : "held back");
  return decision.show;
}

void PageDialogs::scripted_print_closed() {
  policy_.closed({DialogKind::print, "", true}, false, now());
}

void PageDialogs::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // Until the commit the old document is still the one shown, so earlier load events do not count
  // as a new page.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<PageDialogs*>(self)->policy_.page_loaded();
}

gboolean PageDialogs::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
  auto kind = kind_of(webkit_script_dialog_get_dialog_type(dialog));
  if (!kind) return FALSE;  // "leave this page?": the engine's, which the closing follows
  auto& dialogs = *static_cast<PageDialogs*>(self);
  DialogRequest request{*kind, "", true};
  auto decision = dialogs.policy_.asked(request, now());
  if (!decision.show) {
    // Unset, a confirm answers false and a prompt null.
    g_log("quorvel", G_LOG_LEVEL_DEBUG, "page dialog held back");
    return TRUE;
  }
  dialogs.show(dialog, request, decision);
  return TRUE;
}

void PageDialogs::show(WebKitScriptDialog* dialog, const DialogRequest& request,
                       const DialogDecision& decision) {
  // The extra reference lets the engine's dialog outlive the signal; finish() gives it back.
  asked_ = webkit_script_dialog_ref(dialog);
  request_ = request;
  const bool asks = request.kind != DialogKind::alert;
  // Destroyed here, never with the window: this object goes first when the window does.
  shown_ = gtk_message_dialog_new(
      GTK_WINDOW(window_), GtkDialogFlags(0), asks ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
      asks ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
      decision.heading.empty() ? "The page says" : decision.heading.c_str());
  gtk_window_set_title(GTK_WINDOW(shown_), "Quorvel");
  // The page's text goes in as an argument, not as the format: "50% done" appears as written.
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(shown_), "%s",
                                           webkit_script_dialog_get_message(dialog));
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(shown_));
  entry_ = nullptr;
  if (request.kind == DialogKind::prompt) {
    entry_ = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry_), webkit_script_dialog_prompt_get_default_text(dialog));
    gtk_entry_set_activates_default(GTK_ENTRY(entry_), TRUE);
    gtk_container_add(GTK_CONTAINER(area), entry_);
  }
  stop_ = nullptr;
  if (decision.offer_to_stop) {
    stop_ = gtk_check_button_new_with_mnemonic("_Don't allow more dialogs from this page");
    gtk_container_add(GTK_CONTAINER(area), stop_);
  }
  gtk_dialog_set_default_response(GTK_DIALOG(shown_), GTK_RESPONSE_OK);
  g_signal_connect(shown_, "response", G_CALLBACK(on_response), this);
  if (modal_dialog_) modal_dialog_(true);
  gtk_widget_show_all(shown_);
  g_log("quorvel", G_LOG_LEVEL_DEBUG, "page dialog shown%s",
        decision.offer_to_stop ? " with the offer to stop" : "");
}

void PageDialogs::on_response(GtkDialog*, gint response, gpointer self) {
  static_cast<PageDialogs*>(self)->finish(response);
}

// The order matters: the widgets are read before they are destroyed, and the answer is set before
// the close that lets the page go on.
void PageDialogs::finish(gint response) {
  const bool ok = response == GTK_RESPONSE_OK;
  if (request_.kind == DialogKind::confirm) webkit_script_dialog_confirm_set_confirmed(asked_, ok);
  // Cancelled, the prompt is left unset and the page reads null, while OK on an empty field gives
  // an empty string. Closing the dialog from its title bar is not OK either.
  if (request_.kind == DialogKind::prompt && ok)
    webkit_script_dialog_prompt_set_text(asked_, gtk_entry_get_text(GTK_ENTRY(entry_)));
  const bool stop_more =
      stop_ != nullptr && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(stop_)) != FALSE;
  webkit_script_dialog_close(asked_);
  webkit_script_dialog_unref(std::exchange(asked_, nullptr));
  g_signal_handlers_disconnect_by_data(shown_, this);
  gtk_widget_destroy(std::exchange(shown_, nullptr));
  entry_ = stop_ = nullptr;
  policy_.closed(request_, stop_more, now());
  g_log("quorvel", G_LOG_LEVEL_DEBUG, "page dialog closed%s", stop_more ? ", no more" : "");
  if (modal_dialog_) modal_dialog_(false);
}

}  // namespace shell::gtk
