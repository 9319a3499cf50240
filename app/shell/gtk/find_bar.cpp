/*
 * Ties a GTK search bar to the web view's find controller. Typing starts a count and a search,
 * whose results come back as signals and are written to the label beside the entry. Enter,
 * Shift+Enter and the entry's match signals then step through the search already started. Closing
 * the bar arrives as a property change, which ends the search. The handlers hold a raw pointer to
 * the object, so the destructor disconnects them.
 */
#include "find_bar.hpp"

#include <string>

namespace shell::gtk {

namespace {

// With wrap-around, going on from the last match leads to the first, and back from the first to
// the last.
constexpr guint32 kOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
constexpr guint kMaxMatches = 1000;

}  // namespace

FindBar::FindBar(WebKitWebView* view)
    : finder_(webkit_web_view_get_find_controller(view)),
      bar_(GObjectPtr<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(gtk_search_bar_new())))) {
  entry_ = gtk_search_entry_new();
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), "Find in page");
  gtk_entry_set_width_chars(GTK_ENTRY(entry_), 30);
  count_ = gtk_label_new("");
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_box_pack_start(GTK_BOX(row), entry_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), count_, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(bar_.get()), row);
  // The entry sits inside a box rather than directly in the bar, so the bar has to be told which
  // entry is its own.
  gtk_search_bar_connect_entry(GTK_SEARCH_BAR(bar_.get()), GTK_ENTRY(entry_));
  gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(bar_.get()), TRUE);
  gtk_widget_show_all(row);
  // The bar is visible from here on, but it reveals its row only while search mode is on.
  gtk_widget_show(bar_.get());
  g_signal_connect(entry_, "search-changed", G_CALLBACK(on_changed), this);
  g_signal_connect(entry_, "activate", G_CALLBACK(on_next), this);
  g_signal_connect(entry_, "next-match", G_CALLBACK(on_next), this);
  g_signal_connect(entry_, "previous-match", G_CALLBACK(on_previous), this);
  g_signal_connect(entry_, "key-press-event", G_CALLBACK(on_key), this);
  g_signal_connect(bar_.get(), "notify::search-mode-enabled", G_CALLBACK(on_shown), this);
  g_signal_connect(finder_, "counted-matches", G_CALLBACK(on_counted), this);
  g_signal_connect(finder_, "failed-to-find-text", G_CALLBACK(on_not_found), this);
}

FindBar::~FindBar() {
  // The finder belongs to the web view and no reference is held here, so the view must still exist
  // at this point.
  g_signal_handlers_disconnect_by_data(finder_, this);
  g_signal_handlers_disconnect_by_data(entry_, this);
  g_signal_handlers_disconnect_by_data(bar_.get(), this);
}

void FindBar::open() {
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_.get()), TRUE);
  gtk_widget_grab_focus(entry_);
  gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);
}

void FindBar::on_changed(GtkSearchEntry* entry, gpointer self) {
  auto& bar = *static_cast<FindBar*>(self);
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry));
  // An empty entry has nothing to find: the search ends, and the label is cleared of the last
  // result.
  if (text == nullptr || *text == '\0') {
    webkit_find_controller_search_finish(bar.finder_);
    gtk_label_set_text(GTK_LABEL(bar.count_), "");
    return;
  }
  webkit_find_controller_count_matches(bar.finder_, text, kOptions, kMaxMatches);
  webkit_find_controller_search(bar.finder_, text, kOptions, kMaxMatches);
}

void FindBar::on_next(GtkSearchEntry*, gpointer self) {
  webkit_find_controller_search_next(static_cast<FindBar*>(self)->finder_);
}

void FindBar::on_previous(GtkSearchEntry*, gpointer self) {
  webkit_find_controller_search_previous(static_cast<FindBar*>(self)->finder_);
}

// Shift+Enter goes back, as in a browser's find bar.
gboolean FindBar::on_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter;
  if (!enter || (event->state & GDK_SHIFT_MASK) == 0) return FALSE;
  on_previous(nullptr, self);
  // Handled here, so the entry does not also emit "activate", which would step forward again.
  return TRUE;
}

// Closed (Escape, its close button): the highlights go and the page has the keys again.
void FindBar::on_shown(GObject* object, GParamSpec*, gpointer self) {
  auto& bar = *static_cast<FindBar*>(self);
  // The property also changes when the bar opens; only closing goes further.
  if (gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(object))) return;
  webkit_find_controller_search_finish(bar.finder_);
  gtk_widget_grab_focus(GTK_WIDGET(webkit_find_controller_get_web_view(bar.finder_)));
}

void FindBar::on_counted(WebKitFindController*, guint count, gpointer self) {
  auto& bar = *static_cast<FindBar*>(self);
  // The singular is for exactly 1; a count of 0 reads "0 matches".
  std::string text = count == 1 ? "1 match" : std::to_string(count) + " matches";
  if (count >= kMaxMatches) text = "more than " + std::to_string(kMaxMatches) + " matches";
  gtk_label_set_text(GTK_LABEL(bar.count_), text.c_str());
}

void FindBar::on_not_found(WebKitFindController*, gpointer self) {
  gtk_label_set_text(GTK_LABEL(static_cast<FindBar*>(self)->count_), "Not found");
}

}  // namespace shell::gtk
