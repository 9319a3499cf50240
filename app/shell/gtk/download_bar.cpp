/*
 * Keeps a column of GtkInfoBar rows, one per download id, and redraws a row from each status it is
 * given. The first show for an id builds the widgets; later ones only change texts, visibility and
 * message type. Button presses go out through the chosen callback and change nothing here by
 * themselves: a row leaves when the owner calls remove. Row objects are the data of their signal
 * handlers, so handlers are disconnected before a row is freed.
 */
#include "download_bar.hpp"

namespace shell::gtk {

namespace {

// Positive, to stay apart from GTK's predefined response ids, which are negative. The close
// button's response therefore matches none of these and becomes a dismissal in on_response.
constexpr gint kCancel = 1;
constexpr gint kOpen = 2;
constexpr gint kShow = 3;

// More rows than this and the oldest that has ended goes: the page keeps most of the window.
constexpr std::size_t kMaxRows = 4;

// More than log text: make_room compares the stored result with "running", so that word must stay
// the same in both places.
std::string state_name(DownloadState state) {
  switch (state) {
    case DownloadState::running:
      return "running";
    case DownloadState::finished:
      return "finished";
    case DownloadState::failed:
      return "failed";
    case DownloadState::cancelled:
      break;
  }
  return "cancelled";
}

}  // namespace

struct DownloadBar::Row {
  DownloadBar* owner = nullptr;
  std::uint64_t id = 0;
  GtkWidget* bar = nullptr;  // in the column; `held` keeps it while this row exists
  GObjectPtr<GtkWidget> held;
  GtkWidget* name = nullptr;
  GtkWidget* detail = nullptr;
  GtkWidget* progress = nullptr;
  GtkWidget* cancel = nullptr;
  GtkWidget* open = nullptr;
  GtkWidget* show = nullptr;
  // The state last logged, with the reason after it for a failure; make_room reads it to tell
  // whether the download has ended.
  std::string shown_state;
};

DownloadBar::DownloadBar(Chosen chosen)
    : column_(GObjectPtr<GtkWidget>::adopt(
          GTK_WIDGET(g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0))))),
      chosen_(std::move(chosen)) {
  // Keeps a gtk_widget_show_all on the window from revealing an empty column; show and remove
  // switch its visibility themselves.
  gtk_widget_set_no_show_all(column_.get(), TRUE);
}

DownloadBar::~DownloadBar() {
  // The reference in each row keeps its bar valid here even if the window went first. A bar that
  // outlives this object must not call back with a freed row.
  for (auto& [id, row] : rows_) g_signal_handlers_disconnect_by_data(row->bar, row.get());
}

void DownloadBar::show(std::uint64_t id, const DownloadStatus& status) {
  auto found = rows_.find(id);
  if (found == rows_.end()) {
    // Runs before the new row exists, so the newcomer is neither counted nor a candidate for
    // dismissal.
    make_room();
    auto row = std::make_unique<Row>();
    row->owner = this;
    row->id = id;
    row->bar = gtk_info_bar_new();
    // The window may be destroyed, and the column's rows with it, before this object goes.
    row->held = GObjectPtr<GtkWidget>::adopt(GTK_WIDGET(g_object_ref_sink(row->bar)));
    GtkInfoBar* bar = GTK_INFO_BAR(row->bar);
    GtkWidget* texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    row->name = gtk_label_new(nullptr);
    row->detail = gtk_label_new(nullptr);
    for (GtkWidget* label : {row->name, row->detail}) {
      gtk_label_set_xalign(GTK_LABEL(label), 0);
      gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_MIDDLE);
      gtk_box_pack_start(GTK_BOX(texts), label, FALSE, FALSE, 0);
    }
    row->progress = gtk_progress_bar_new();
    gtk_widget_set_size_request(row->progress, 240, -1);
    gtk_widget_set_valign(row->progress, GTK_ALIGN_CENTER);
    GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_box_pack_start(GTK_BOX(line), texts, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(line), row->progress, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(bar)), line);
    gtk_widget_show_all(line);
    row->cancel = gtk_info_bar_add_button(bar, "_Cancel", kCancel);
    row->open = gtk_info_bar_add_button(bar, "_Open", kOpen);
    row->show = gtk_info_bar_add_button(bar, "Show in _folder", kShow);
    g_signal_connect(row->bar, "response", G_CALLBACK(on_response), row.get());
    gtk_box_pack_start(GTK_BOX(column_.get()), row->bar, FALSE, FALSE, 0);
    found = rows_.emplace(id, std::move(row)).first;
  }
  Row& row = *found->second;
  bool running = status.state == DownloadState::running;
  bool finished = status.state == DownloadState::finished;
  gtk_label_set_text(GTK_LABEL(row.name),
                     finished ? status.landed.filename().c_str() : status.name.c_str());
  gtk_label_set_text(GTK_LABEL(row.detail), status.detail().c_str());
  // With no known fraction, each call moves the pulse by one step. No timer drives it, so it
  // advances only as statuses arrive.
  if (auto fraction = status.fraction())
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(row.progress), *fraction);
  else
    gtk_progress_bar_pulse(GTK_PROGRESS_BAR(row.progress));
  gtk_widget_set_visible(row.progress, running ? TRUE : FALSE);
  gtk_widget_set_visible(row.cancel, running ? TRUE : FALSE);
  gtk_widget_set_visible(row.open, finished ? TRUE : FALSE);
  gtk_widget_set_visible(row.show, finished ? TRUE : FALSE);
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(row.bar), running ? FALSE : TRUE);
  gtk_info_bar_set_message_type(GTK_INFO_BAR(row.bar), status.state == DownloadState::failed
                                                           ? GTK_MESSAGE_ERROR
                                                           : GTK_MESSAGE_INFO);
  gtk_widget_show(row.bar);
  gtk_widget_show(column_.get());
  // Each change of state is named in the debug output (G_MESSAGES_DEBUG=quorvel) with a
  // failure's reason, never the file's name or folder.
  std::string state = state_name(status.state);
  if (status.state == DownloadState::failed) state += ": " + status.detail();
  // Repeated progress updates all give "running" and are logged once; a failure whose reason
  // changes is logged again.
  if (state != row.shown_state) {
    row.shown_state = state;
    g_log("quorvel", G_LOG_LEVEL_DEBUG, "download bar: %s", state.c_str());
  }
}

void DownloadBar::remove(std::uint64_t id) {
  auto found = rows_.find(id);
  if (found == rows_.end()) return;
  // The order matters: the handler goes while its row still exists, destroying the bar takes it
  // out of the column, and erasing the row drops the last reference held here.
  g_signal_handlers_disconnect_by_data(found->second->bar, found->second.get());
  gtk_widget_destroy(found->second->bar);
  rows_.erase(found);
  if (rows_.empty()) gtk_widget_hide(column_.get());
}

// The oldest row whose download has ended makes room for a new one; running ones all stay.
void DownloadBar::make_room() {
  // With four rows, a fifth download asks for one dismissal. If all four are still running none
  // goes, and the column grows to five.
  if (rows_.size() < kMaxRows) return;
  for (auto& [id, row] : rows_) {
    if (row->shown_state != "running") {
      // The owner may call remove from inside this callback, which erases the entry being visited,
      // so the loop must not continue. The map is ordered by id, so the lowest ended id is the one
      // chosen.
      chosen_(id, DownloadAction::dismiss);
      return;
    }
  }
}

void DownloadBar::on_response(GtkInfoBar*, gint response, gpointer data) {
  auto& row = *static_cast<Row*>(data);
  DownloadAction action = response == kCancel ? DownloadAction::cancel
                          : response == kOpen ? DownloadAction::open
                          : response == kShow ? DownloadAction::show_in_folder
                                              : DownloadAction::dismiss;
  // The owner may remove the row: nothing of it is touched afterwards.
  row.owner->chosen_(row.id, action);
}

}  // namespace shell::gtk
