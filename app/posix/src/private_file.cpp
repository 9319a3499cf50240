/*
 * Replaces a file by way of a temporary one in the given directory, ordering the system calls so
 * that the target changes only at the rename, after the text is written, synced and closed.
 */
#include "posix/private_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "posix/os_error.hpp"
#include "posix/unique_fd.hpp"

namespace posix {

namespace {

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // A write may take only part of the data: if 4 of 10 bytes go out, the next pass offers the
    // other 6.
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::expected<void, std::string> replace_private_file(const std::filesystem::path& directory,
                                                      std::string_view temporary_prefix,
                                                      const std::filesystem::path& target,
                                                      std::string_view text) {
  std::string temporary = (directory / (std::string(temporary_prefix) + "XXXXXX")).string();
  UniqueFd fd(::mkstemp(temporary.data()));
  if (fd.get() < 0) return std::unexpected(os_error(errno));
  // Callers pass errno by value, so the unlink cannot overwrite the error being reported.
  auto fail = [&temporary](int error_number) {
    ::unlink(temporary.c_str());
    return std::unexpected(os_error(error_number));
  };
  if (::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0) return fail(errno);
  if (!write_all(fd.get(), text)) return fail(errno);
  if (::fsync(fd.get()) != 0) return fail(errno);
  // Closed by hand because a close can report a late write error; release keeps the destructor
  // from closing it again.
  if (::close(fd.release()) != 0) return fail(errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(errno);
  UniqueFd synced(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (synced.get() >= 0) ::fsync(synced.get());
  return {};
}

}  // namespace posix
