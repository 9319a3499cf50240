/*
 * Builds the info bar for a page that does not answer and turns its button responses into a
 * HangChoice for the callback given at construction. A choice leaves the bar up until
 * set_shown(false) is called.
 */
#include "hang_bar.hpp"

namespace shell::gtk {

namespace {

// GTK's predefined response ids are negative, so these positive ones cannot clash with them.
constexpr gint kWait = 1;
constexpr gint kReload = 2;

}  // namespace

HangBar::HangBar(std::function<void(HangChoice)> chosen)
    : bar_(GObjectPtr<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(gtk_info_bar_new())))),
      chosen_(std::move(chosen)) {
  GtkInfoBar* bar = GTK_INFO_BAR(bar_.get());
  gtk_info_bar_set_message_type(bar, GTK_MESSAGE_WARNING);
  GtkWidget* text = gtk_label_new("Quorvel isn’t responding");
  gtk_label_set_xalign(GTK_LABEL(text), 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(bar)), text);
  // Shown by itself, because a show-all on the window will skip the bar and its contents.
  gtk_widget_show(text);
  gtk_info_bar_add_button(bar, "_Wait", kWait);
  gtk_info_bar_add_button(bar, "_Reload", kReload);
  // Shown only when offered; showing the window's children must not reveal it.
  gtk_widget_set_no_show_all(bar_.get(), TRUE);
  g_signal_connect(bar_.get(), "response", G_CALLBACK(on_response), this);
}

// The widget tree may keep the bar alive longer than this object, and a later response would then
// reach a dangling pointer.
HangBar::~HangBar() {
  g_signal_handlers_disconnect_by_data(bar_.get(), this);
}

void HangBar::set_shown(bool shown) {
  if (shown == (gtk_widget_get_visible(bar_.get()) != FALSE)) return;
  gtk_widget_set_visible(bar_.get(), shown ? TRUE : FALSE);
  g_log("quorvel", G_LOG_LEVEL_DEBUG,
        shown ? "not-responding bar shown" : "not-responding bar hidden");
}

void HangBar::on_response(GtkInfoBar*, gint response, gpointer self) {
  auto& hang_bar = *static_cast<HangBar*>(self);
  if (response == kWait) hang_bar.chosen_(HangChoice::wait);
  if (response == kReload) hang_bar.chosen_(HangChoice::reload);
}

}  // namespace shell::gtk
