#include "window_closing_gtk.hpp"

namespace shell::gtk {

namespace {

constexpr gint kKeep = GTK_RESPONSE_CANCEL;
constexpr gint kCancelDownloads = GTK_RESPONSE_ACCEPT;

}  // namespace

WindowClosing::WindowClosing(GtkWindow* window, WebKitWebView* view, WindowDownloads& downloads,
                             bool automation, std::function<void()> asked,
                             std::function<void()> close_now)
    : window_(window),
      view_(view),
      downloads_(downloads),
      automation_(automation),
      asked_(std::move(asked)),
      close_now_(std::move(close_now)) {
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_close), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), this);
}

WindowClosing::~WindowClosing() {
  detach();
}

void WindowClosing::detach() {
  if (window_ == nullptr) return;
  timers_.clear();
  if (question_ != nullptr) {
    g_signal_handlers_disconnect_by_data(question_, this);
    gtk_widget_destroy(question_);
  }
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  window_ = nullptr;
  view_ = nullptr;
}

// The window stays until the policy closes it.
gboolean WindowClosing::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<WindowClosing*>(self)->asked_();
  return TRUE;
}

void WindowClosing::on_close(WebKitWebView*, gpointer self) {
  auto& closing = *static_cast<WindowClosing*>(self);
  if (closing.policy_.page_allowed()) return;
  if (closing.automation_) closing.close_now();
}

// The engine's own question runs as usual; the policy only learns that the page asked.
gboolean WindowClosing::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog,
                                         gpointer self) {
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
    g_log("quorvel", G_LOG_LEVEL_DEBUG, "page asks before it is left");
    static_cast<WindowClosing*>(self)->policy_.page_asks_user();
  }
  return FALSE;
}

void WindowClosing::ask_about_downloads() {
  if (question_ != nullptr) return;
  question_ = gtk_message_dialog_new(
      window_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", "A download is still running");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question_), "%s",
                                           "Closing the window cancels it.");
  gtk_dialog_add_buttons(GTK_DIALOG(question_), "_Keep Downloading", kKeep,
                         "_Cancel Download and Close", kCancelDownloads, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(question_), kKeep);
  g_signal_connect(question_, "response", G_CALLBACK(on_downloads_answer), this);
  gtk_widget_show(question_);
  g_log("quorvel", G_LOG_LEVEL_DEBUG, "downloads question shown");
}

void WindowClosing::on_downloads_answer(GtkDialog* dialog, gint response, gpointer self) {
  auto& closing = *static_cast<WindowClosing*>(self);
  g_signal_handlers_disconnect_by_data(dialog, self);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  closing.question_ = nullptr;
  // Closing the question any other way (Escape, its title bar) keeps the downloads.
  closing.policy_.downloads_answered(response != kCancelDownloads);
}

// A page whose process already does not answer has nothing to say in time.
bool WindowClosing::ask_page() {
  if (webkit_web_view_get_is_web_process_responsive(view_) == FALSE) return false;
  webkit_web_view_try_close(view_);
  return true;
}

}  // namespace shell::gtk
