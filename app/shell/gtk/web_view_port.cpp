/*
 * Carries the window controller's requests to one web view and to the window's own widgets, and
 * brings answers back. Loads and history moves go straight to the engine, while scripts, the hang
 * bar and the downloads dialog answer later through callbacks. detach() ends that second path: it
 * cancels scripts, takes down the bar's choice and the dialog, and clears controller_, which the
 * bar and dialog callbacks test before use.
 */
#include "web_view_port.hpp"

#include <memory>
#include <utility>

namespace shell::gtk {

namespace {

constexpr gint kKeep = GTK_RESPONSE_CANCEL;
constexpr gint kCancelDownloads = GTK_RESPONSE_ACCEPT;

}  // namespace

// The bar is borrowed and must outlive the port: the destructor runs detach(), which may still
// have to hide the hang choice through bar_.
GtkWindowPort::GtkWindowPort(GtkWindow* window, WebKitWebView* view, WindowDownloads& downloads,
                             WindowBar& bar, std::function<void()> close_now)
    : window_(window),
      view_(view),
      downloads_(downloads),
      bar_(bar),
      close_now_(std::move(close_now)) {}

GtkWindowPort::~GtkWindowPort() {
  detach();
}

// May run more than once, as the destructor calls it again: a second pass finds offered_ false and
// question_ null, so it leaves the bar and the dialog alone.
void GtkWindowPort::detach() {
  if (std::exchange(offered_, false)) bar_.offer_hang(false);
  g_cancellable_cancel(scripts_.get());
  timers_.clear();
  if (question_ != nullptr) {
    g_signal_handlers_disconnect_by_data(question_, this);
    gtk_widget_destroy(std::exchange(question_, nullptr));
  }
  controller_ = nullptr;
}

// "Wait" and "Reload" first on the window's bar (Alt+W, Alt+R), blocking nothing.
void GtkWindowPort::offer_hang_choice(bool shown) {
  if (shown == offered_ || controller_ == nullptr) return;
  offered_ = shown;
  bar_.offer_hang(shown, [this](HangChoice choice) {
    if (controller_ != nullptr) controller_->hang_answered(choice);
  });
  g_log("quorvel", G_LOG_LEVEL_DEBUG,
        shown ? "not-responding bar shown" : "not-responding bar hidden");
}

void GtkWindowPort::load(const std::string& url) {
  webkit_web_view_load_uri(view_, url.c_str());
}

std::string GtkWindowPort::address() const {
  const char* uri = webkit_web_view_get_uri(view_);
  return uri != nullptr ? uri : "";
}

void GtkWindowPort::show_document(const std::string& url, const std::string& document) {
  // The address is passed twice: as the one the view reports for this document, and as the base
  // its relative links resolve against.
  webkit_web_view_load_alternate_html(view_, document.c_str(), url.c_str(), url.c_str());
}

// Steps count from the current entry: -1 is the one before it, 0 the entry itself, 1 the one
// after. Past either end the result is null. The item belongs to the list, so callers do not unref
// it.
WebKitBackForwardListItem* GtkWindowPort::history_item(int steps) const {
  return webkit_back_forward_list_get_nth_item(webkit_web_view_get_back_forward_list(view_), steps);
}

std::optional<std::string> GtkWindowPort::history_address(int steps) const {
  WebKitBackForwardListItem* item = history_item(steps);
  if (item == nullptr) return std::nullopt;
  const char* uri = webkit_back_forward_list_item_get_uri(item);
  return uri != nullptr ? uri : "";
}

void GtkWindowPort::go_in_history(int steps) {
  if (WebKitBackForwardListItem* item = history_item(steps))
    webkit_web_view_go_to_back_forward_list_item(view_, item);
}

// A view that has not been shown yet is not drawn by the engine at all; shown, it takes the
// keyboard focus a window gives its content.
void GtkWindowPort::reveal() {
  GtkWidget* widget = GTK_WIDGET(view_);
  gtk_widget_show(widget);
  gtk_widget_grab_focus(widget);
}

struct GtkWindowPort::Script {
  std::function<void(bool)> answered;
};

void GtkWindowPort::run_script(const std::string& world, const std::string& script,
                               std::function<void(bool)> answered) {
  // Ownership travels through the C callback's data pointer: on_script_answer runs once for each
  // call, cancelled or not, and frees it.
  auto* waiting = new Script{std::move(answered)};
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1,
                                      world.empty() ? nullptr : world.c_str(), nullptr,
                                      scripts_.get(), on_script_answer, waiting);
}

// Cancelled when the window goes: its controller has then refused what it held.
void GtkWindowPort::on_script_answer(GObject* view, GAsyncResult* result, gpointer data) {
  // Uses only the view and this data, not the port, which may be destroyed before a cancelled call
  // reports back.
  std::unique_ptr<Script> script(static_cast<Script*>(data));
  GError* error = nullptr;
  JSCValue* answer =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  // Only a boolean true is a yes: a script that returns 1 or "true", or that throws, gives no.
  bool yes = answer != nullptr && jsc_value_is_boolean(answer) && jsc_value_to_boolean(answer);
  if (answer != nullptr) g_object_unref(answer);
  // Tested before the error is freed. Any other failure still reaches the callback, as false.
  bool gone = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error != nullptr) g_error_free(error);
  if (!gone) script->answered(yes);
}

void GtkWindowPort::ask_about_downloads() {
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

void GtkWindowPort::on_downloads_answer(GtkDialog* dialog, gint response, gpointer self) {
  auto& port = *static_cast<GtkWindowPort*>(self);
  g_signal_handlers_disconnect_by_data(dialog, self);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // Cleared before the controller hears the answer, so a new question or a detach() made from
  // there does not meet the destroyed dialog.
  port.question_ = nullptr;
  // Closing the question any other way (Escape, its title bar) keeps the downloads.
  if (port.controller_ != nullptr)
    port.controller_->downloads_answered(response != kCancelDownloads);
}

// A page whose process already does not answer has nothing to say in time. Its answer is
// the engine's "close" (consent) or its own beforeunload question (WindowClosing).
bool GtkWindowPort::ask_page() {
  if (webkit_web_view_get_is_web_process_responsive(view_) == FALSE) return false;
  webkit_web_view_try_close(view_);
  return true;
}

}  // namespace shell::gtk
