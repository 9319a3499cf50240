#include "bar_gtk.hpp"

#include <gdk/gdkkeysyms.h>

#include <algorithm>

namespace shell::gtk {

namespace {

GtkMessageType message_type(BarTone tone) {
  switch (tone) {
    case BarTone::warning:
      return GTK_MESSAGE_WARNING;
    case BarTone::error:
      return GTK_MESSAGE_ERROR;
    case BarTone::info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

void name_for_screen_readers(GtkWidget* widget, const std::string& name) {
  if (AtkObject* accessible = gtk_widget_get_accessible(widget))
    atk_object_set_name(accessible, name.c_str());
}

GtkWidget* text_label() {
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
  return label;
}

}  // namespace

GtkBar::GtkBar()
    : scrolled_(GObjectPtr<GtkWidget>::adopt(
          GTK_WIDGET(g_object_ref_sink(gtk_scrolled_window_new(nullptr, nullptr))))) {
  GtkScrolledWindow* scrolled = GTK_SCROLLED_WINDOW(scrolled_.get());
  gtk_scrolled_window_set_policy(scrolled, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  // As tall as its rows up to the cap, but asking for none: the window keeps its size.
  gtk_scrolled_window_set_propagate_natural_height(scrolled, TRUE);
  // Only its controls take the keyboard, not the area itself.
  gtk_widget_set_can_focus(scrolled_.get(), FALSE);
  rows_box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(scrolled), rows_box_);
  gtk_widget_show(rows_box_);
  // Shown only while it has rows; showing the window's children must not reveal it.
  gtk_widget_set_no_show_all(scrolled_.get(), TRUE);
  g_signal_connect(scrolled_.get(), "destroy", G_CALLBACK(on_destroyed), this);
}

void GtkBar::on_destroyed(GtkWidget*, gpointer self) {
  static_cast<GtkBar*>(self)->destroyed_ = true;
}

GtkBar::~GtkBar() {
  if (focus_source_ != 0) g_source_remove(focus_source_);
  g_signal_handlers_disconnect_by_data(scrolled_.get(), this);
  if (window_ != nullptr) g_signal_handlers_disconnect_by_data(window_, this);
  if (column_ != nullptr) g_signal_handlers_disconnect_by_data(column_, this);
  for (auto& [id, row] : rows_) forget(row);
}

void GtkBar::place(GtkWindow* window, GtkWidget* column, GtkWidget* page) {
  window_ = window;
  column_ = column;
  page_ = page;
  gtk_box_pack_start(GTK_BOX(column), scrolled_.get(), FALSE, FALSE, 0);
  g_signal_connect(column, "size-allocate", G_CALLBACK(on_column_allocated), this);
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), this);
  g_signal_connect_after(window, "set-focus", G_CALLBACK(on_set_focus), this);
}

// The focus moves while rows are made and destroyed, inside render among others: the model
// hears where it went once the loop is back.
void GtkBar::on_set_focus(GtkWindow*, GtkWidget*, gpointer self) {
  auto& bar = *static_cast<GtkBar*>(self);
  if (bar.focus_source_ == 0 && !bar.destroyed_) bar.focus_source_ = g_idle_add(tell_focus, self);
}

gboolean GtkBar::tell_focus(gpointer self) {
  auto& bar = *static_cast<GtkBar*>(self);
  bar.focus_source_ = 0;
  if (bar.destroyed_ || bar.window_ == nullptr) return G_SOURCE_REMOVE;
  GtkWidget* focus = gtk_window_get_focus(bar.window_);
  std::optional<BarRowId> row;
  for (auto& [id, shown] : bar.rows_)
    if (focus != nullptr && gtk_widget_is_ancestor(focus, shown.held.get())) row = id;
  bar.model_.focus_moved(row);
  return G_SOURCE_REMOVE;
}

// The page keeps at least two thirds of the window's height.
void GtkBar::on_column_allocated(GtkWidget*, GdkRectangle* allocation, gpointer self) {
  auto* scrolled = GTK_SCROLLED_WINDOW(static_cast<GtkBar*>(self)->scrolled_.get());
  int cap = std::max(1, allocation->height / 3);
  if (gtk_scrolled_window_get_max_content_height(scrolled) != cap)
    gtk_scrolled_window_set_max_content_height(scrolled, cap);
}

// F6 and Shift+F6 (no other modifier) move the keyboard between the page and the bar.
gboolean GtkBar::on_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  if (event->keyval != GDK_KEY_F6) return FALSE;
  auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if ((modifiers & ~GDK_SHIFT_MASK) != 0) return FALSE;
  return static_cast<GtkBar*>(self)->switch_focus() ? TRUE : FALSE;
}

bool GtkBar::switch_focus() {
  if (rows_.empty() || window_ == nullptr) return false;
  GtkWidget* focus = gtk_window_get_focus(window_);
  if (focus != nullptr && gtk_widget_is_ancestor(focus, scrolled_.get())) {
    gtk_widget_grab_focus(page_);
    return true;
  }
  // The first control of the top row; the bar remembers none from before.
  gtk_container_set_focus_child(GTK_CONTAINER(rows_box_), nullptr);
  for (auto& [id, row] : rows_) gtk_container_set_focus_child(GTK_CONTAINER(row.line), nullptr);
  gtk_widget_child_focus(scrolled_.get(), GTK_DIR_TAB_FORWARD);
  return true;
}

void GtkBar::render(const BarModel& model) {
  if (destroyed_) return;
  // Rows that went; their widgets go with them.
  for (auto it = rows_.begin(); it != rows_.end();) {
    bool kept = std::any_of(model.rows.begin(), model.rows.end(),
                            [&](const BarRow& row) { return row.id == it->first; });
    if (kept) {
      ++it;
      continue;
    }
    forget(it->second);
    if (GtkWidget* bar = it->second.held.get()) gtk_widget_destroy(bar);
    it = rows_.erase(it);
  }
  int position = 0;
  for (const BarRow& row : model.rows) {
    auto found = rows_.find(row.id);
    if (found == rows_.end()) found = rows_.emplace(row.id, make_row()).first;
    update(found->second, row);
    gtk_box_reorder_child(GTK_BOX(rows_box_), found->second.held.get(), position++);
  }
  gtk_widget_set_visible(scrolled_.get(), model.rows.empty() ? FALSE : TRUE);
}

// Texts to the left, then the progress bar, then the buttons.
GtkBar::Row GtkBar::make_row() {
  Row made;
  GtkWidget* bar = gtk_info_bar_new();
  made.held = GObjectPtr<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(bar)));
  GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_widget_set_valign(texts, GTK_ALIGN_CENTER);
  made.text = text_label();
  made.detail = text_label();
  gtk_box_pack_start(GTK_BOX(texts), made.text, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(texts), made.detail, FALSE, FALSE, 0);
  made.progress = gtk_progress_bar_new();
  gtk_widget_set_size_request(made.progress, 240, -1);
  gtk_widget_set_valign(made.progress, GTK_ALIGN_CENTER);
  gtk_widget_set_no_show_all(made.progress, TRUE);
  made.line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_widget_set_hexpand(made.line, TRUE);
  gtk_box_pack_start(GTK_BOX(made.line), texts, TRUE, TRUE, 0);
  gtk_box_pack_start(GTK_BOX(made.line), made.progress, FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), made.line);
  gtk_widget_show_all(made.line);
  gtk_box_pack_start(GTK_BOX(rows_box_), bar, FALSE, FALSE, 0);
  gtk_widget_show(bar);
  return made;
}

void GtkBar::update(Row& shown, const BarRow& row) {
  GtkInfoBar* bar = GTK_INFO_BAR(shown.held.get());
  gtk_info_bar_set_message_type(bar, message_type(row.tone));
  gtk_label_set_text(GTK_LABEL(shown.text), row.text.c_str());
  gtk_label_set_text(GTK_LABEL(shown.detail), row.detail.c_str());
  gtk_widget_set_visible(shown.detail, row.detail.empty() ? FALSE : TRUE);
  if (row.progress) {
    GtkProgressBar* progress = GTK_PROGRESS_BAR(shown.progress);
    if (row.progress->fraction)
      gtk_progress_bar_set_fraction(progress, *row.progress->fraction);
    else
      gtk_progress_bar_pulse(progress);
    gtk_progress_bar_set_text(progress, row.progress->value.c_str());
    AtkObject* accessible = gtk_widget_get_accessible(shown.progress);
    atk_object_set_name(accessible, row.progress->name.c_str());
    atk_object_set_description(accessible, row.progress->value.c_str());
  }
  gtk_widget_set_visible(shown.progress, row.progress ? TRUE : FALSE);
  if (row.buttons != shown.buttons) set_buttons(shown, row);
}

// A button keeps its widget (and so the keyboard focus) while its place holds one of its
// kind: "Show" that becomes "Hide" is the same button.
void GtkBar::set_buttons(Row& shown, const BarRow& row) {
  std::size_t kept = 0;
  while (kept < shown.buttons.size() && kept < row.buttons.size() &&
         shown.buttons[kept].close == row.buttons[kept].close)
    ++kept;
  for (std::size_t i = kept; i < shown.button_widgets.size(); ++i) {
    g_signal_handlers_disconnect_by_data(shown.button_widgets[i].get(), shown.presses[i].get());
    gtk_widget_destroy(shown.button_widgets[i].get());
  }
  shown.button_widgets.resize(kept);
  shown.presses.resize(kept);
  for (std::size_t i = 0; i < row.buttons.size(); ++i) {
    const BarButton& wanted = row.buttons[i];
    if (i >= kept) {
      GtkWidget* made = wanted.close ? gtk_button_new_from_icon_name("window-close-symbolic",
                                                                     GTK_ICON_SIZE_BUTTON)
                                     : gtk_button_new();
      if (wanted.close) gtk_button_set_relief(GTK_BUTTON(made), GTK_RELIEF_NONE);
      gtk_widget_set_valign(made, GTK_ALIGN_CENTER);
      auto press = std::make_unique<Press>(Press{this, row.id, wanted.choice});
      g_signal_connect(made, "clicked", G_CALLBACK(on_clicked), press.get());
      gtk_box_pack_start(GTK_BOX(shown.line), made, FALSE, FALSE, 0);
      gtk_widget_show(made);
      shown.button_widgets.push_back(GObjectPtr<GtkWidget>::share(made));
      shown.presses.push_back(std::move(press));
    }
    GtkWidget* button = shown.button_widgets[i].get();
    if (!wanted.close) {
      gtk_button_set_use_underline(GTK_BUTTON(button), TRUE);
      gtk_button_set_label(GTK_BUTTON(button), wanted.label.c_str());
    }
    gtk_widget_set_tooltip_text(button, wanted.close ? wanted.name.c_str() : nullptr);
    name_for_screen_readers(button, wanted.name);
    shown.presses[i]->choice = wanted.choice;
  }
  shown.buttons = row.buttons;
}

void GtkBar::forget(Row& row) {
  for (std::size_t i = 0; i < row.button_widgets.size(); ++i)
    g_signal_handlers_disconnect_by_data(row.button_widgets[i].get(), row.presses[i].get());
}

// The press may change the bar and remove this very button: only a copy is used.
void GtkBar::on_clicked(GtkButton*, gpointer data) {
  Press press = *static_cast<Press*>(data);
  press.owner->model_.press(press.row, press.choice);
}

}  // namespace shell::gtk
