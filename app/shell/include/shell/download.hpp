#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "shell/download_file.hpp"
#include "shell/download_policy.hpp"

namespace shell {

enum class DownloadState { running, finished, failed, cancelled };

// What the window shows of one download.
struct DownloadStatus {
  std::string name;  // the name it will have (before any " (n)")
  DownloadState state = DownloadState::running;
  std::uint64_t received = 0;  // bytes
  std::optional<std::uint64_t> total;
  std::optional<DownloadFailure> failure;
  std::filesystem::path landed;  // where the finished file is

  // Between 0 and 1, or nothing while the size is unknown.
  std::optional<double> fraction() const;
  // "Report.pdf", then "12.5 MB of 50 MB", "Finished", "Cancelled" or the failure's text.
  std::string detail() const;
};

// One download from the engine's request for a place to its end, the same on every backend:
// the file is written under a temporary name of the program's own beside where it lands and
// gets its name only once complete (PartialDownload); a failed or cancelled one leaves
// nothing (one the engine can resume, once it is given up). Every change is told to `changed` (the
// window's bar). Main thread only.
class Download {
 public:
  using Changed = std::function<void(const DownloadStatus&)>;

  explicit Download(Changed changed) : changed_(std::move(changed)) {}

  // The engine asks where to write what `suggested` names: the temporary file in `folder`
  // (made when missing). A failure has been shown; the backend then cancels the engine's
  // download, and what the engine reports after that changes nothing.
  std::expected<std::filesystem::path, DownloadFailure> choose_destination(
      const std::filesystem::path& folder, std::string_view suggested);
  void progress(std::uint64_t received, std::optional<std::uint64_t> total);
  void finished();
  // `keep_partial`: the engine can resume it into the same file, which stays (hidden, as
  // while it ran) until resume() or until this object goes.
  void failed(DownloadFailure failure, bool keep_partial = false);
  void cancelled();
  // Goes on from where a failure that kept its file stopped. False when there is none.
  bool resume();

  const DownloadStatus& status() const { return status_; }
  bool running() const { return status_.state == DownloadState::running; }

 private:
  void end(DownloadState state, std::optional<DownloadFailure> failure, bool keep_partial = false);

  Changed changed_;
  DownloadStatus status_;
  std::optional<PartialDownload> partial_;
};

// "12.5 MB", "980 kB", "312 bytes": sizes as file managers show them (powers of 1000).
std::string size_text(std::uint64_t bytes);

}  // namespace shell
