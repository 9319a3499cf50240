#include "shell/download_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace shell {

namespace {

// More copies of one name than anyone keeps; past them the download fails rather than loop.
constexpr int kMaxCopies = 9999;

std::expected<void, DownloadFailure> make_dirs(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return {};
  if (errno != ENOENT || !dir.has_parent_path() || dir.parent_path() == dir)
    return std::unexpected(failure_from_errno(errno));
  if (auto parent = make_dirs(dir.parent_path()); !parent) return parent;
  if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return {};
  return std::unexpected(failure_from_errno(errno));
}

// Moves `from` to `to` unless `to` exists, in one step; EEXIST when it does. Without hard
// links (some removable media's file systems) the rename that refuses to replace; without
// that too, `to` is first taken as an empty file of the program's own, and only that file is
// then replaced.
int move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK) return errno;
#if defined(__linux__)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
#elif defined(__APPLE__)
  if (::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) == 0) return 0;
  if (errno != ENOTSUP) return errno;
#endif
  int taken = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (taken < 0) return errno;
  ::close(taken);
  if (::rename(from.c_str(), to.c_str()) == 0) return 0;
  int error = errno;
  ::unlink(to.c_str());
  return error;
}

}  // namespace

std::expected<void, DownloadFailure> prepare_download_folder(const std::filesystem::path& folder) {
  if (auto made = make_dirs(folder); !made) return made;
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) return std::unexpected(failure_from_errno(errno));
  if (!S_ISDIR(status.st_mode)) return std::unexpected(DownloadFailure::not_writable);
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return std::unexpected(failure_from_errno(errno));
  return {};
}

std::expected<PartialDownload, DownloadFailure> PartialDownload::create(
    std::filesystem::path folder, std::string name) {
  constexpr std::string_view kSuffix = ".part";
  std::string pattern = (folder / ("." + name + ".XXXXXX")).string() + std::string(kSuffix);
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  int fd = ::mkostemps(path.data(), static_cast<int>(kSuffix.size()), O_CLOEXEC);
  if (fd < 0) return std::unexpected(failure_from_errno(errno));
  ::close(fd);
  return PartialDownload(std::move(folder), std::move(name), std::filesystem::path(path.data()));
}

PartialDownload::PartialDownload(PartialDownload&& other) noexcept
    : folder_(std::move(other.folder_)),
      name_(std::move(other.name_)),
      temp_(std::exchange(other.temp_, {})) {}

PartialDownload& PartialDownload::operator=(PartialDownload&& other) noexcept {
  if (this != &other) {
    discard();
    folder_ = std::move(other.folder_);
    name_ = std::move(other.name_);
    temp_ = std::exchange(other.temp_, {});
  }
  return *this;
}

PartialDownload::~PartialDownload() {
  discard();
}

std::expected<std::filesystem::path, DownloadFailure> PartialDownload::land() {
  if (temp_.empty()) return std::unexpected(DownloadFailure::other);
  // What the engine wrote keeps no execute bit, whatever mode it gave the file.
  struct stat status {};
  if (::stat(temp_.c_str(), &status) != 0) {
    int error = errno;
    discard();
    return std::unexpected(failure_from_errno(error));
  }
  if ((status.st_mode & 07111) != 0) ::chmod(temp_.c_str(), status.st_mode & 0666);
  for (int n = 0; n <= kMaxCopies; ++n) {
    auto target = folder_ / numbered_file_name(name_, n);
    int error = move_without_replacing(temp_, target);
    if (error == EEXIST) continue;
    if (error != 0) {
      discard();
      return std::unexpected(failure_from_errno(error));
    }
    temp_.clear();
    return target;
  }
  discard();
  return std::unexpected(DownloadFailure::other);
}

void PartialDownload::discard() {
  if (temp_.empty()) return;
  ::unlink(temp_.c_str());
  temp_.clear();
}

}  // namespace shell
