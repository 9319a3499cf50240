/*
 * Builds the per-user data directory for an identifier by the platform's convention, failing when
 * a home directory is needed and none is found.
 */
#include "shell/paths.hpp"

#include <cstdlib>

#include "posix/private_dir.hpp"

namespace shell {

std::expected<std::filesystem::path, std::string> app_data_dir(const std::string& identifier) {
#if defined(__APPLE__)
  auto home = posix::home_dir();
  if (!home) return std::unexpected("unknown path");
  return *home / "Library" / "Application Support" / identifier;
#else
  const char* data = std::getenv("XDG_DATA_HOME");
  // An empty or relative value counts as unset, so identifier "app" then gives .local/share/app
  // under the home directory.
  if (data && *data != '\0' && std::filesystem::path(data).is_absolute())
    return std::filesystem::path(data) / identifier;
  auto home = posix::home_dir();
  if (!home) return std::unexpected("unknown path");
  return *home / ".local" / "share" / identifier;
#endif
}

}  // namespace shell
