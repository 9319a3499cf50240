#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "shell/download_policy.hpp"

namespace shell {

// Makes the download folder when it is missing (with its parents, mode 0700) and checks that
// it is a folder this process can write into.
std::expected<void, DownloadFailure> prepare_download_folder(const std::filesystem::path& folder);

// The file a download is written to while it runs: created empty and exclusively beside
// where it will land, hidden, with a random part in its name, mode 0600; nobody else's file
// can be behind that name. The engine is told to write there (it may replace that file: it is
// the program's own). What the owner neither lands nor discards is removed when it goes.
// Everything after creation goes through the folder's descriptor, kept open since then, so
// it stays in the folder it was made in even when that folder's path comes to name another.
class PartialDownload {
 public:
  static std::expected<PartialDownload, DownloadFailure> create(std::filesystem::path folder,
                                                                std::string name);
  PartialDownload(PartialDownload&& other) noexcept;
  PartialDownload& operator=(PartialDownload&& other) noexcept;
  PartialDownload(const PartialDownload&) = delete;
  PartialDownload& operator=(const PartialDownload&) = delete;
  ~PartialDownload();

  const std::filesystem::path& temp_path() const { return temp_; }
  const std::string& name() const { return name_; }

  // Gives the finished file its name: the first of "name", "name (1)", "name (2)"… that
  // nothing has, taken atomically (a hard link, or a rename that never replaces), so an
  // existing file is never replaced, truncated or removed, however the names are raced for.
  // The file loses any execute permission first. Answers where it landed.
  std::expected<std::filesystem::path, DownloadFailure> land();
  // A failed or cancelled download leaves nothing behind: neither the program's file nor
  // the one WebKitGTK writes beside it (the same name with ".wkdownload").
  void discard();

 private:
  PartialDownload(std::filesystem::path folder, int folder_fd, std::string name,
                  std::string temp_name)
      : folder_(std::move(folder)),
        folder_fd_(folder_fd),
        name_(std::move(name)),
        temp_name_(std::move(temp_name)),
        temp_(folder_ / temp_name_) {}
  // The engine's file beside the program's: it moves it there when it has written all, and
  // removes it by its path otherwise, which misses a folder that has moved.
  void remove_engine_file();
  void forget_temp();
  void close_folder();

  std::filesystem::path folder_;
  int folder_fd_ = -1;  // the folder, opened when the file was made
  std::string name_;
  std::string temp_name_;       // the file's name in that folder; empty once landed or discarded
  std::filesystem::path temp_;  // folder_ / temp_name_, for the engine
};

}  // namespace shell
