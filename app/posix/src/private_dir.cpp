#include "posix/private_dir.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "posix/os_error.hpp"

namespace posix {

std::expected<void, std::string> check_private_dir(const std::filesystem::path& dir) {
  struct stat info {};
  if (::lstat(dir.c_str(), &info) != 0) return std::unexpected(os_error(dir.string(), errno));
  if (!S_ISDIR(info.st_mode)) return std::unexpected(dir.string() + " is not a directory");
  if (info.st_uid != ::geteuid()) return std::unexpected(dir.string() + " belongs to another user");
  if ((info.st_mode & 077) != 0) return std::unexpected(dir.string() + " is open to other users");
  return {};
}

std::expected<void, std::string> make_private_dir(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(os_error(dir.string(), errno));
  return check_private_dir(dir);
}

std::expected<std::filesystem::path, std::string> private_runtime_dir(
    const std::string& identifier) {
  std::filesystem::path dir;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    dir = std::filesystem::path(runtime) / identifier;
  } else {
    // A fixed place rather than TMPDIR: every start of this user must find the same one.
    dir = "/tmp/" + identifier + "-" + std::to_string(::geteuid());
  }
  if (auto made = make_private_dir(dir); !made) return std::unexpected(made.error());
  return dir;
}

}  // namespace posix
