#include "shell/download_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string_view>
#include <utility>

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

// Moves `from` to `to` in the folder `dir` unless `to` exists, in one step; EEXIST when it
// does. Without hard links (some removable media's file systems) the rename that refuses to
// replace; without that too, `to` is first taken as an empty file of the program's own, and
// only that file is then replaced.
int move_without_replacing(int dir, const char* from, const char* to) {
  if (::linkat(dir, from, dir, to, 0) == 0) {
    ::unlinkat(dir, from, 0);
    return 0;
  }
  if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != EMLINK) return errno;
#if defined(__linux__)
  if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
#elif defined(__APPLE__)
  if (::renameatx_np(dir, from, dir, to, RENAME_EXCL) == 0) return 0;
  if (errno != ENOTSUP) return errno;
#endif
  int taken = ::openat(dir, to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (taken < 0) return errno;
  ::close(taken);
  if (::renameat(dir, from, dir, to) == 0) return 0;
  int error = errno;
  ::unlinkat(dir, to, 0);
  return error;
}

// Six letters or digits no other process can guess, as mkstemp puts in its names.
std::string random_part() {
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device source;
  std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
  std::string part(6, ' ');
  for (char& c : part) c = kLetters[pick(source)];
  return part;
}

// Where WebKitGTK writes a download before it moves it to the place it was given.
constexpr std::string_view kEngineSuffix = ".wkdownload";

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
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return std::unexpected(failure_from_errno(errno));
  // More tries than a folder of random names ever needs; each is a fresh guess.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string leaf = "." + name + "." + random_part() + ".part";
    int fd =
        ::openat(dir, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      int error = errno;
      ::close(dir);
      return std::unexpected(failure_from_errno(error));
    }
    ::close(fd);
    return PartialDownload(std::move(folder), dir, std::move(name), std::move(leaf));
  }
  ::close(dir);
  return std::unexpected(DownloadFailure::other);
}

PartialDownload::PartialDownload(PartialDownload&& other) noexcept
    : folder_(std::move(other.folder_)),
      folder_fd_(std::exchange(other.folder_fd_, -1)),
      name_(std::move(other.name_)),
      temp_name_(std::exchange(other.temp_name_, {})),
      temp_(std::exchange(other.temp_, {})) {}

PartialDownload& PartialDownload::operator=(PartialDownload&& other) noexcept {
  if (this != &other) {
    discard();
    close_folder();
    folder_ = std::move(other.folder_);
    folder_fd_ = std::exchange(other.folder_fd_, -1);
    name_ = std::move(other.name_);
    temp_name_ = std::exchange(other.temp_name_, {});
    temp_ = std::exchange(other.temp_, {});
  }
  return *this;
}

PartialDownload::~PartialDownload() {
  discard();
  close_folder();
}

std::expected<std::filesystem::path, DownloadFailure> PartialDownload::land() {
  if (temp_name_.empty()) return std::unexpected(DownloadFailure::other);
  // What the engine wrote keeps no execute bit, whatever mode it gave the file.
  struct stat status {};
  if (::fstatat(folder_fd_, temp_name_.c_str(), &status, 0) != 0) {
    int error = errno;
    discard();
    return std::unexpected(failure_from_errno(error));
  }
  if ((status.st_mode & 07111) != 0)
    ::fchmodat(folder_fd_, temp_name_.c_str(), status.st_mode & 0666, 0);
  for (int n = 0; n <= kMaxCopies; ++n) {
    std::string target = numbered_file_name(name_, n);
    int error = move_without_replacing(folder_fd_, temp_name_.c_str(), target.c_str());
    if (error == EEXIST) continue;
    if (error != 0) {
      discard();
      return std::unexpected(failure_from_errno(error));
    }
    remove_engine_file();
    forget_temp();
    return folder_ / target;
  }
  discard();
  return std::unexpected(DownloadFailure::other);
}

// Through the folder's own descriptor: the file goes from the folder it was made in, even
// when that folder has been moved and its path now names another place (a link put where
// ~/Downloads was), where a file of the same name must not be touched. The engine's own
// file beside it goes too: the engine removes it by its path, which then misses it.
void PartialDownload::discard() {
  if (temp_name_.empty()) return;
  ::unlinkat(folder_fd_, temp_name_.c_str(), 0);
  remove_engine_file();
  forget_temp();
}

void PartialDownload::remove_engine_file() {
  ::unlinkat(folder_fd_, (temp_name_ + std::string(kEngineSuffix)).c_str(), 0);
}

void PartialDownload::forget_temp() {
  temp_name_.clear();
  temp_.clear();
}

void PartialDownload::close_folder() {
  if (folder_fd_ >= 0) ::close(std::exchange(folder_fd_, -1));
}

}  // namespace shell
