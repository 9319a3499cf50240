/*
 * Follows one download from the choice of its file to its end and reports each change through
 * changed_. choose_destination() makes the temporary file and hands out its path, progress()
 * stores the counts, and finished() moves the file to its final name. Once the download has ended,
 * later progress or end reports are ignored; only resume() leads back to running, from a failure
 * that kept its partial file.
 */
#include "shell/download.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace shell {

std::optional<double> DownloadStatus::fraction() const {
  if (state == DownloadState::finished) return 1.0;
  // A total of zero counts as unknown, which also keeps the division below from dividing by zero.
  if (!total || *total == 0) return std::nullopt;
  return std::min(1.0, static_cast<double>(received) / static_cast<double>(*total));
}

std::string DownloadStatus::detail() const {
  switch (state) {
    case DownloadState::finished:
      return "Finished";
    case DownloadState::cancelled:
      return "Cancelled";
    case DownloadState::failed:
      return std::string(failure_text(failure.value_or(DownloadFailure::other)));
    case DownloadState::running:
      break;
  }
  if (!total || *total == 0) return size_text(received);
  return size_text(received) + " of " + size_text(*total);
}

std::string size_text(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB"};
  // Units step by 1000, not 1024: 1,500 bytes become "1.5 kB", and 25,000,000 pass through 25,000
  // kB to "25 MB".
  double value = static_cast<double>(bytes) / 1000.0;
  std::size_t unit = 0;
  while (value >= 999.95 && unit + 1 < std::size(kUnits)) {
    value /= 1000.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, kUnits[unit]);
  return text;
}

std::expected<std::filesystem::path, DownloadFailure> Download::choose_destination(
    const std::filesystem::path& folder, std::string_view suggested) {
  status_.name = plain_file_name(suggested);
  auto prepared = prepare_download_folder(folder);
  auto partial =
      prepared ? PartialDownload::create(folder, status_.name)
               : std::expected<PartialDownload, DownloadFailure>(std::unexpected(prepared.error()));
  if (!partial) {
    end(DownloadState::failed, partial.error());
    return std::unexpected(partial.error());
  }
  partial_.emplace(std::move(*partial));
  changed_(status_);
  return partial_->temp_path();
}

void Download::progress(std::uint64_t received, std::optional<std::uint64_t> total) {
  if (!running()) return;
  status_.received = received;
  status_.total = total;
  changed_(status_);
}

void Download::finished() {
  if (!running()) return;
  if (!partial_) return end(DownloadState::failed, DownloadFailure::other);
  auto landed = partial_->land();
  if (!landed) return end(DownloadState::failed, landed.error());
  status_.landed = *landed;
  // The last progress report may have stopped short of the total; a finished status shows them
  // equal.
  if (status_.total) status_.received = *status_.total;
  end(DownloadState::finished, std::nullopt);
}

void Download::failed(DownloadFailure failure, bool keep_partial) {
  if (running()) end(DownloadState::failed, failure, keep_partial && partial_.has_value());
}

bool Download::resume() {
  if (status_.state != DownloadState::failed || !partial_) return false;
  status_.state = DownloadState::running;
  status_.failure.reset();
  changed_(status_);
  return true;
}

void Download::cancelled() {
  if (running()) end(DownloadState::cancelled, std::nullopt);
}

// Without keep_partial the temporary file goes, and with it the chance to resume(). After a
// successful land() the partial has already forgotten its temporary name, so discard() leaves the
// landed file alone. The report comes last, when state and failure agree.
void Download::end(DownloadState state, std::optional<DownloadFailure> failure, bool keep_partial) {
  if (!keep_partial) {
    if (partial_) partial_->discard();
    partial_.reset();
  }
  status_.state = state;
  status_.failure = failure;
  changed_(status_);
}

}  // namespace shell
