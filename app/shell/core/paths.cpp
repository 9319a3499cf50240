#include "shell/paths.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <vector>

namespace shell {

namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::optional<std::string> home_from_user_database() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return std::nullopt;
  if (found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
  return std::string(found->pw_dir);
}

std::error_code last_error() {
  return std::error_code(errno, std::generic_category());
}

// Makes dir and its missing parents with mode 0700; existing ones are left as they are.
std::expected<void, std::error_code> make_dirs(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return {};
  if (errno != ENOENT || !dir.has_parent_path() || dir.parent_path() == dir)
    return std::unexpected(last_error());
  if (auto parent = make_dirs(dir.parent_path()); !parent) return parent;
  if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return {};
  return std::unexpected(last_error());
}

}  // namespace

std::optional<std::filesystem::path> home_dir() {
  if (auto home = env("HOME")) return std::filesystem::path(*home);
  if (auto home = home_from_user_database()) return std::filesystem::path(*home);
  return std::nullopt;
}

std::optional<std::filesystem::path> user_cache_dir() {
  if (auto cache = env("XDG_CACHE_HOME"); cache && std::filesystem::path(*cache).is_absolute())
    return std::filesystem::path(*cache);
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / ".cache";
}

std::expected<void, std::error_code> make_private_dir(const std::filesystem::path& dir) {
  if (auto made = make_dirs(dir); !made) return made;
  // An existing directory may come from an older version, made with the default mode.
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) return std::unexpected(last_error());
  if (!S_ISDIR(info.st_mode))
    return std::unexpected(std::make_error_code(std::errc::not_a_directory));
  if ((info.st_mode & 077) != 0 && ::chmod(dir.c_str(), info.st_mode & 0700) != 0)
    return std::unexpected(last_error());
  return {};
}

std::expected<std::filesystem::path, std::string> app_data_dir(const std::string& identifier) {
#if defined(__APPLE__)
  auto home = home_dir();
  if (!home) return std::unexpected("unknown path");
  return *home / "Library" / "Application Support" / identifier;
#else
  if (auto data = env("XDG_DATA_HOME"); data && std::filesystem::path(*data).is_absolute())
    return std::filesystem::path(*data) / identifier;
  auto home = home_dir();
  if (!home) return std::unexpected("unknown path");
  return *home / ".local" / "share" / identifier;
#endif
}

}  // namespace shell
