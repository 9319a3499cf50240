/*
 * Keeps the downloads by id and turns them into the rows of a bar. Reports from outside go through
 * the entry's Download, whose callback leads to changed(), which tells the port and redraws the
 * rows; button presses come back through press() and choose(). A finished download folds into a
 * summary line after a delay and a cancelled one is removed, while a failed one stays until it is
 * retried or dismissed. The focused row is kept from folding until the focus leaves it.
 */
#include "shell/download_list.hpp"

#include <cmath>
#include <utility>

namespace shell {

namespace {

// The list's own rows, numbered above every download's.
constexpr std::uint64_t kMoreItem = DownloadList::kMoreRow;
constexpr std::uint64_t kSummaryItem = DownloadList::kSummaryRow;
// What their buttons hand back.
constexpr int kToggle = 0;
constexpr int kClear = 1;

int choice_of(DownloadAction action) {
  return static_cast<int>(action);
}

// "1 download finished", "3 downloads finished".
std::string counted(std::size_t count, std::string_view what) {
  return std::to_string(count) + (count == 1 ? " download" : " downloads") +
         (what.empty() ? "" : " ") + std::string(what);
}

// The name a row goes by: where the file landed once it has, the name it will have before.
std::string row_name(const DownloadStatus& status, const std::string& known) {
  if (status.state == DownloadState::finished && !status.landed.empty())
    return status.landed.filename().string();
  if (!status.name.empty()) return status.name;
  return known.empty() ? std::string(kFallbackFileName) : known;
}

// A row of the list's own, or of a finished download in the summary's list.
BarRow line(std::uint64_t item, std::string text, std::vector<BarButton> buttons,
            std::string detail = {}) {
  return BarRow{.id = {BarSection::downloads, item},
                .tone = BarTone::info,
                .text = std::move(text),
                .detail = std::move(detail),
                .progress = std::nullopt,
                .buttons = std::move(buttons)};
}

BarButton button(std::string label, std::string name, DownloadAction action) {
  return BarButton{.label = std::move(label),
                   .name = std::move(name),
                   .choice = choice_of(action),
                   .close = false};
}

BarButton dismiss_button(const std::string& name) {
  return BarButton{.label = "×",
                   .name = "Dismiss " + name,
                   .choice = choice_of(DownloadAction::dismiss),
                   .close = true};
}

BarProgress progress_of(const DownloadStatus& status, const std::string& name) {
  auto fraction = status.fraction();
  // Rounded down so that 100 % appears only when everything has arrived: a fraction of 0.999 gives
  // 99.9 and shows as "99 %". Without a known total, the bytes received so far stand in for the
  // percentage.
  std::string value = fraction
                          ? std::to_string(static_cast<int>(std::floor(*fraction * 100))) + " %"
                          : size_text(status.received);
  return BarProgress{.fraction = fraction, .name = "Downloading " + name, .value = value};
}

std::vector<BarButton> finished_buttons(const std::string& name) {
  return {button("_Open", "Open " + name, DownloadAction::open),
          button("Show in _folder", "Show " + name + " in folder", DownloadAction::show_in_folder)};
}

// The row of one download that has not folded, as its state has it.
BarRow download_row(DownloadId id, const DownloadStatus& status, const std::string& name) {
  BarRow row{.id = {BarSection::downloads, id},
             .tone = status.state == DownloadState::failed ? BarTone::error : BarTone::info,
             .text = name,
             .detail = status.detail(),
             .progress = std::nullopt,
             .buttons = {}};
  switch (status.state) {
    case DownloadState::running:
      row.progress = progress_of(status, name);
      row.buttons = {button("_Cancel", "Cancel " + name, DownloadAction::cancel)};
      break;
    case DownloadState::failed:
      row.buttons = {button("Re_try", "Retry " + name, DownloadAction::retry),
                     dismiss_button(name)};
      break;
    case DownloadState::finished:
      row.buttons = finished_buttons(name);
      row.buttons.push_back(dismiss_button(name));
      break;
    case DownloadState::cancelled:
      row.buttons = {dismiss_button(name)};
      break;
  }
  return row;
}

}  // namespace

// The timers' callbacks hold `this`, so none may be left to fire after the list is gone.
DownloadList::~DownloadList() {
  for (auto& [id, entry] : entries_)
    if (entry.fold_timer != 0) port_.cancel_timer(entry.fold_timer);
}

DownloadId DownloadList::add(std::string url) {
  DownloadId id = next_id_++;
  Entry& entry = entries_[id];
  entry.url = std::move(url);
  // The callback keeps the id, not the entry, and looks the entry up again on each change. The
  // entry must therefore stay in entries_ for as long as its Download can report.
  entry.download =
      std::make_unique<Download>([this, id](const DownloadStatus& status) { changed(id, status); });
  show();
  return id;
}

DownloadList::Entry* DownloadList::find(DownloadId id) {
  auto found = entries_.find(id);
  return found == entries_.end() ? nullptr : &found->second;
}

std::expected<std::filesystem::path, DownloadFailure> DownloadList::destination(
    DownloadId id, const std::filesystem::path& folder, std::string_view suggested) {
  Entry* entry = find(id);
  // The row may have been removed before the engine asks where to write, so an unknown id is an
  // ordinary failure here; the reports below ignore one silently.
  if (entry == nullptr) return std::unexpected(DownloadFailure::other);
  return entry->download->choose_destination(folder, suggested);
}

void DownloadList::progress(DownloadId id, std::uint64_t received,
                            std::optional<std::uint64_t> total) {
  if (Entry* entry = find(id)) entry->download->progress(received, total);
}

void DownloadList::finished(DownloadId id) {
  if (Entry* entry = find(id)) entry->download->finished();
}

void DownloadList::failed(DownloadId id, DownloadFailure failure, bool resumable) {
  if (Entry* entry = find(id)) entry->download->failed(failure, resumable);
}

void DownloadList::cancelled(DownloadId id) {
  if (Entry* entry = find(id)) entry->download->cancelled();
}

// Every change of one download: its end starts the time after which it folds (or goes).
void DownloadList::changed(DownloadId id, const DownloadStatus& status) {
  // The port hears of the new state before the rows are drawn again. A failure starts no timer, so
  // its row stays for the user to act on.
  port_.state_changed(id, status);
  if (status.state == DownloadState::finished || status.state == DownloadState::cancelled)
    ended(id);
  show();
}

void DownloadList::ended(DownloadId id) {
  Entry& entry = entries_.at(id);
  // A timer already running is left to run, so an entry never has two and fold_timer is enough to
  // cancel it.
  if (entry.fold_timer != 0) return;
  entry.fold_timer = port_.start_timer(kFoldAfter, [this, id] {
    // This timer has fired, so its number is cleared first; otherwise remove(), which fold() may
    // call, would cancel a timer that is already spent.
    entries_.at(id).fold_timer = 0;
    fold(id);
  });
}

void DownloadList::fold(DownloadId id) {
  Entry& entry = entries_.at(id);
  // A row does not vanish from under the focus. fold_due records that its time has passed, and
  // focus() calls back here once the focus moves elsewhere.
  if (focused_ == id) {
    entry.fold_due = true;
    return;
  }
  // A cancelled download has no file to open, so it goes altogether instead of joining the
  // finished ones. The return matters: remove() erases the entry that `entry` refers to.
  if (entry.download->status().state == DownloadState::cancelled) return remove(id);
  entry.folded = true;
  show();
}

void DownloadList::remove(DownloadId id) {
  auto found = entries_.find(id);
  if (found == entries_.end()) return;
  // The timer's callback looks the id up with at(), which would throw once the entry is erased.
  if (found->second.fold_timer != 0) port_.cancel_timer(found->second.fold_timer);
  entries_.erase(found);
  show();
}

void DownloadList::clear_finished() {
  std::erase_if(entries_, [this](auto& pair) {
    // Only what the summary line counts is cleared; a download that finished a moment ago and
    // still has its own row stays.
    if (!pair.second.folded) return false;
    if (pair.second.fold_timer != 0) port_.cancel_timer(pair.second.fold_timer);
    return true;
  });
  // Closed again, so that the next download to fold brings back the summary line without its list.
  finished_listed_ = false;
  show();
}

void DownloadList::choose(DownloadId id, DownloadAction action) {
  Entry* entry = find(id);
  if (entry == nullptr) return;
  const DownloadStatus& status = entry->download->status();
  switch (action) {
    case DownloadAction::cancel:
      // This only asks the port to stop; the row changes when cancelled() reports that it has
      // happened.
      if (status.state == DownloadState::running) port_.cancel(id);
      return;
    case DownloadAction::open:
      if (status.state == DownloadState::finished) port_.open(status.landed);
      return;
    case DownloadAction::show_in_folder:
      if (status.state == DownloadState::finished) port_.show_in_folder(status.landed);
      return;
    case DownloadAction::retry: {
      if (status.state != DownloadState::failed) return;
      // The port decides how the retry goes. Refused leaves the failed row as it is, resumed goes
      // on with the partial file that was kept, and afresh replaces the Download below. If resumed
      // finds no partial file, the transfer is cancelled, since there is nothing for it to
      // continue.
      switch (port_.restart(id, entry->url)) {
        case DownloadPort::Restart::refused:
          return;
        case DownloadPort::Restart::resumed:
          if (!entry->download->resume()) port_.cancel(id);  // nothing kept to go on with
          return;
        case DownloadPort::Restart::afresh:
          break;
      }
      // The row keeps its place and its name; the file starts afresh, and what the failed
      // attempt kept goes.
      entry->name = status.name;
      entry->download =
          std::make_unique<Download>([this, id](const DownloadStatus& now) { changed(id, now); });
      return show();
    }
    case DownloadAction::dismiss:
      // A running download has to be cancelled first; removing its entry would leave the transfer
      // going with no row to stop it.
      if (status.state != DownloadState::running) remove(id);
      return;
  }
}

void DownloadList::press(std::uint64_t item, int choice) {
  // What a choice means depends on the row: the list's own rows use kToggle and kClear, whose
  // numbers may equal those of download actions. These rows must be dealt with before the choice
  // is read as a DownloadAction.
  if (item == kMoreItem) {
    all_shown_ = !all_shown_;
    return show();
  }
  if (item == kSummaryItem) {
    if (choice == kClear) return clear_finished();
    finished_listed_ = !finished_listed_;
    return show();
  }
  // Numbers outside the enum are dropped before the cast. The test relies on cancel being the
  // lowest action and dismiss the highest, so a new action belongs between them.
  if (choice < choice_of(DownloadAction::cancel) || choice > choice_of(DownloadAction::dismiss))
    return;
  choose(item, static_cast<DownloadAction>(choice));
}

void DownloadList::focus(std::optional<std::uint64_t> item) {
  // focused_ takes its new value before fold() runs below; with the old one still in place, fold()
  // would see the row as focused and put it off again.
  std::optional<std::uint64_t> left = std::exchange(focused_, item);
  if (!left || left == item) return;
  Entry* entry = find(*left);
  // The row left may be one of the list's own or already removed, so find() can return null. The
  // exchange clears fold_due as it reads it, so one delayed fold runs once.
  if (entry != nullptr && std::exchange(entry->fold_due, false)) fold(*left);
}

bool DownloadList::running() const {
  for (const auto& [id, entry] : entries_)
    if (entry.download->running()) return true;
  return false;
}

void DownloadList::cancel_all() {
  for (const auto& [id, entry] : entries_)
    if (entry.download->running()) port_.cancel(id);
}

// The pointer leads into the entry's Download: it is good only until the entry is removed or a
// retry puts a new Download in its place.
const DownloadStatus* DownloadList::status(DownloadId id) const {
  auto found = entries_.find(id);
  return found == entries_.end() ? nullptr : &found->second.download->status();
}

void DownloadList::show() {
  port_.show_rows(rows());
}

// From the top: the downloads that have not folded (of those running or failed, the first
// kShownRows unless all are asked for), the line of those that wait, the line of the finished
// ones and their list.
std::vector<BarRow> DownloadList::rows() const {
  std::vector<BarRow> rows;
  std::size_t active = 0;
  std::vector<DownloadId> finished;
  for (const auto& [id, entry] : entries_) {
    if (entry.folded) {
      finished.push_back(id);
      continue;
    }
    const DownloadStatus& status = entry.download->status();
    // Those that need the user count; one that has just ended shows until it folds.
    bool needs_user =
        status.state == DownloadState::running || status.state == DownloadState::failed;
    // active goes up even for rows that are then skipped, so after the loop it holds the full
    // count. Were kShownRows 3 with five downloads running, the fourth and fifth would be skipped
    // and the line below would say "2 more".
    if (needs_user && ++active > kShownRows && !all_shown_) continue;
    rows.push_back(download_row(id, status, row_name(status, entry.name)));
  }
  // The line stays while all are shown, as it then carries the button that goes back to fewer.
  // Once active drops to kShownRows or below, there is nothing to hide and the line goes.
  if (active > kShownRows) {
    rows.push_back(all_shown_ ? line(kMoreItem, counted(active, ""),
                                     {{.label = "Show _less",
                                       .name = "Show fewer downloads",
                                       .choice = kToggle,
                                       .close = false}})
                              : line(kMoreItem, std::to_string(active - kShownRows) + " more",
                                     {{.label = "Show _all",
                                       .name = "Show all downloads",
                                       .choice = kToggle,
                                       .close = false}}));
  }
  if (finished.empty()) return rows;
  BarButton toggle = finished_listed_ ? BarButton{.label = "_Hide",
                                                  .name = "Hide finished downloads",
                                                  .choice = kToggle,
                                                  .close = false}
                                      : BarButton{.label = "_Show",
                                                  .name = "Show finished downloads",
                                                  .choice = kToggle,
                                                  .close = false};
  rows.push_back(line(
      kSummaryItem, counted(finished.size(), "finished"),
      {toggle,
       BarButton{
           .label = "×", .name = "Clear finished downloads", .choice = kClear, .close = true}}));
  if (!finished_listed_) return rows;
  for (DownloadId id : finished) {
    const DownloadStatus& status = entries_.at(id).download->status();
    std::string name = row_name(status, entries_.at(id).name);
    // A listed row keeps the download's own id, so its buttons reach choose() like those of an
    // unfolded row. It has no dismiss button; the summary line's clears them all together.
    rows.push_back(line(id, name, finished_buttons(name), status.detail()));
  }
  return rows;
}

}  // namespace shell
