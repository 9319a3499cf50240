#include "shell/paths.hpp"

#include <pwd.h>
#include <unistd.h>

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

}  // namespace

std::optional<std::filesystem::path> home_dir() {
  if (auto home = env("HOME")) return std::filesystem::path(*home);
  if (auto home = home_from_user_database()) return std::filesystem::path(*home);
  return std::nullopt;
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
