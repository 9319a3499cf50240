/*
 * Finds the user's directories and makes private ones, reporting failures as text instead of
 * throwing them itself. private_runtime_dir() gathers the candidate places with runtime_places(),
 * lets runtime_dir_in() choose one from those values alone, then creates and checks it. Both make
 * functions create first and check last, so success means that check_private_dir() accepted the
 * final state, whoever created the directory.
 */
#include "posix/private_dir.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "posix/os_error.hpp"

namespace posix {

namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  // A variable set to nothing counts as unset, so callers go on to their next choice.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

std::optional<std::string> home_from_user_database() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it has no limit to give, hence the fixed size. The strings of entry
  // live in this buffer, so pw_dir is copied out before returning.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry is no error here: the call returns 0 and leaves found null.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr)
    return std::nullopt;
  if (found->pw_dir == nullptr || *found->pw_dir == '\0') return std::nullopt;
  return std::string(found->pw_dir);
}

// Makes dir and its missing parents with mode 0700; existing ones are left as they are.
std::expected<void, std::string> make_dirs(const std::filesystem::path& dir) {
  // EEXIST is accepted for a file or link too; telling those apart is left to check_private_dir().
  if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return {};
  // Only a missing parent is worth recursing for. The root is its own parent, which ends the
  // climb.
  if (errno != ENOENT || !dir.has_parent_path() || dir.parent_path() == dir)
    return std::unexpected(os_error(dir.string(), errno));
  if (auto parent = make_dirs(dir.parent_path()); !parent) return parent;
  // With only /a present, /a/b/c fails first, the recursion makes /a/b, and this second try makes
  // c. Another process may have made it meanwhile, which is fine.
  if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) return {};
  return std::unexpected(os_error(dir.string(), errno));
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

std::expected<void, std::string> check_private_dir(const std::filesystem::path& dir) {
  struct stat info {};
  // lstat looks at the link itself, so a link to a directory fails the next test.
  if (::lstat(dir.c_str(), &info) != 0) return std::unexpected(os_error(dir.string(), errno));
  if (!S_ISDIR(info.st_mode)) return std::unexpected(dir.string() + " is not a directory");
  if (info.st_uid != ::geteuid()) return std::unexpected(dir.string() + " belongs to another user");
  // Any group or other bit refuses the directory: 0750 & 077 leaves 050, while 0700 leaves 0.
  if ((info.st_mode & 077) != 0) return std::unexpected(dir.string() + " is open to other users");
  return {};
}

std::expected<void, std::string> make_private_dir(const std::filesystem::path& dir) {
  if (auto made = make_dirs(dir); !made) return made;
  return check_private_dir(dir);
}

std::expected<void, std::string> make_private_data_dir(const std::filesystem::path& dir) {
  std::error_code error;
  // Links are resolved first because the check refuses them; parts that don't exist yet stay in
  // the path. If resolving fails, the path is used as given.
  auto target = std::filesystem::weakly_canonical(dir, error);
  if (error) target = dir;
  if (auto made = make_dirs(target); !made) return made;
  struct stat info {};
  // The mode read here is masked, not replaced: 0755 becomes 0700 and 0550 becomes 0500, so no
  // permission is ever added.
  if (::lstat(target.c_str(), &info) != 0) return std::unexpected(os_error(target.string(), errno));
  // Only a real directory of this user's is tightened; anything else fails the check below.
  if (S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0 &&
      ::chmod(target.c_str(), info.st_mode & 0700) != 0)
    return std::unexpected(os_error(target.string(), errno));
  return check_private_dir(target);
}

RuntimePlaces runtime_places() {
  RuntimePlaces places;
#if defined(_CS_DARWIN_USER_TEMP_DIR)
  char temp[PATH_MAX] = {};
  std::size_t length = ::confstr(_CS_DARWIN_USER_TEMP_DIR, temp, sizeof temp);
  // confstr returns the size it needs, including the final null: 0 means no value and more than
  // the buffer means a cut-off path, which must not be used.
  if (length > 0 && length <= sizeof temp) places.user_temp_dir = temp;
#endif
  places.xdg_runtime_dir = env("XDG_RUNTIME_DIR").value_or("");
  places.cache_dir = user_cache_dir();
  char host[256] = {};
  // A name that is cut off may come without a null, so the last zeroed byte is kept out of reach.
  if (::gethostname(host, sizeof host - 1) == 0) places.host_name = host;
  return places;
}

std::expected<std::filesystem::path, std::string> runtime_dir_in(const RuntimePlaces& places,
                                                                 const std::string& identifier) {
  // This one test turns away both an empty and a relative path.
  if (places.user_temp_dir.starts_with('/'))
    return std::filesystem::path(places.user_temp_dir) / identifier;
  if (places.xdg_runtime_dir.starts_with('/'))
    return std::filesystem::path(places.xdg_runtime_dir) / identifier;
  // Without either: a fixed place inside the user's own cache directory, which no other user
  // can create first (as they could any name in /tmp).
  if (!places.cache_dir)
    return std::unexpected(std::string("no runtime directory and no home directory"));
  // For example, /home/u/.cache, app.quorvel.desktop and host box give
  // /home/u/.cache/app.quorvel.desktop/runtime-box.
  return *places.cache_dir / identifier / ("runtime-" + places.host_name);
}

std::expected<std::filesystem::path, std::string> private_runtime_dir(
    const std::string& identifier) {
  auto dir = runtime_dir_in(runtime_places(), identifier);
  if (!dir) return dir;
  if (auto made = make_private_dir(*dir); !made) return std::unexpected(made.error());
  return dir;
}

}  // namespace posix
