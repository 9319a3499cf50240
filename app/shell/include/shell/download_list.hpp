#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bar.hpp"
#include "shell/download.hpp"

namespace shell {

using DownloadId = std::uint64_t;  // 0 is never an id

// What the user can do with one download from its row.
enum class DownloadAction { cancel, open, show_in_folder, retry, dismiss };

// What a backend does for a window's downloads at the list's request. Every call comes on the
// main thread; only `cancel` may report back (the download's end) before it returns.
class DownloadPort {
 public:
  using TimerId = std::uint64_t;  // 0 is never an id

  virtual ~DownloadPort() = default;
  // Asks the engine to stop the download; the backend then reports its end (cancelled).
  virtual void cancel(DownloadId id) = 0;
  // How the engine took up a failed download again.
  enum class Restart { refused, afresh, resumed };
  // Starts the download again in the engine: resumed into the file it kept where its failure
  // was reported resumable, afresh from `url` otherwise; what the engine reports of it comes
  // under the same id.
  virtual Restart restart(DownloadId id, const std::string& url) = 0;
  // The file with its default application; the file selected in its folder.
  virtual void open(const std::filesystem::path& file) = 0;
  virtual void show_in_folder(const std::filesystem::path& file) = 0;
  // The rows of the window's bar that belong to the downloads, as the list wants them.
  virtual void show_rows(const std::vector<BarRow>& rows) = 0;
  // A download changed (for the backend's debug output, which names no file).
  virtual void state_changed(DownloadId, const DownloadStatus&) {}
  // Calls `fire` once, on the main thread, after `delay`, unless cancelled first.
  virtual TimerId start_timer(std::chrono::milliseconds delay, std::function<void()> fire) = 0;
  virtual void cancel_timer(TimerId id) = 0;
};

// The downloads of one window, the same on every backend: each one's file (Download), its
// state, what its row offers, and how much of the bar they take.
//
// - Running: its name, how far, "Cancel". Failed: why, "Retry" (from the same address) and
//   ×. Finished: "Open", "Show in folder" and × for a few seconds, then it folds into one
//   line, "3 downloads finished", whose "Show" lists them (each with "Open" and "Show in
//   folder") and whose × clears them. Cancelled: says so for those seconds, then goes. A row
//   the keyboard is on waits for the keyboard to leave before it folds or goes.
// - At most kShownRows rows of running or failed downloads show; the rest wait in one line,
//   "2 more", with "Show all".
class DownloadList {
 public:
  static constexpr std::size_t kShownRows = 3;
  static constexpr std::chrono::seconds kFoldAfter{5};
  // The list's own rows: the line of those that wait, and the finished ones' summary.
  static constexpr std::uint64_t kMoreRow = ~std::uint64_t{0};
  static constexpr std::uint64_t kSummaryRow = kMoreRow - 1;

  explicit DownloadList(DownloadPort& port) : port_(port) {}
  ~DownloadList();
  DownloadList(const DownloadList&) = delete;
  DownloadList& operator=(const DownloadList&) = delete;

  // The engine began a download of `url` in this window.
  DownloadId add(std::string url);
  // The engine's events, for a download of this list (others are ignored). A destination
  // that cannot be had has been shown as the failure; the backend then cancels the engine's
  // download, and what it reports after that changes nothing.
  std::expected<std::filesystem::path, DownloadFailure> destination(
      DownloadId id, const std::filesystem::path& folder, std::string_view suggested);
  void progress(DownloadId id, std::uint64_t received, std::optional<std::uint64_t> total);
  void finished(DownloadId id);
  // `resumable`: the engine kept what it had and can go on from there; the file stays
  // (hidden) until Retry or until the row goes.
  void failed(DownloadId id, DownloadFailure failure, bool resumable = false);
  void cancelled(DownloadId id);

  // The user's choice for one download; a choice its state does not offer does nothing.
  void choose(DownloadId id, DownloadAction action);
  // A press on one of the list's rows of the bar (WindowBar hands them over).
  void press(std::uint64_t item, int choice);
  // The row whose control has the keyboard focus, or none. A row the keyboard is on does
  // not fold or go under it; it does once the keyboard leaves.
  void focus(std::optional<std::uint64_t> item);

  bool running() const;
  void cancel_all();
  // Nothing while the list does not have it (dismissed, cleared).
  const DownloadStatus* status(DownloadId id) const;

 private:
  struct Entry {
    std::string url;
    std::string name;  // what it was called before a retry chose its file again
    std::unique_ptr<Download> download;
    bool folded = false;
    bool fold_due = false;  // its time came while the keyboard was on it
    DownloadPort::TimerId fold_timer = 0;
  };
  Entry* find(DownloadId id);
  void changed(DownloadId id, const DownloadStatus& status);
  void ended(DownloadId id);
  void fold(DownloadId id);
  void remove(DownloadId id);
  void clear_finished();
  void show();
  std::vector<BarRow> rows() const;

  DownloadPort& port_;
  std::map<DownloadId, Entry> entries_;  // oldest first
  DownloadId next_id_ = 1;
  bool finished_listed_ = false;          // the summary's list is open
  bool all_shown_ = false;                // "Show all": no row waits in "N more"
  std::optional<std::uint64_t> focused_;  // the row the keyboard is on
};

}  // namespace shell
