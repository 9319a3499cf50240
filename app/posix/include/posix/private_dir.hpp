#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace posix {

// HOME when set and not empty, else the user database's entry for this user.
std::optional<std::filesystem::path> home_dir();

// The per-user cache directory: XDG_CACHE_HOME when absolute, else ~/.cache.
std::optional<std::filesystem::path> user_cache_dir();

// Succeeds only for a real directory (not a link to one) owned by this user that nobody
// else can enter.
std::expected<void, std::string> check_private_dir(const std::filesystem::path& dir);

// Creates the directory when it is missing, with any missing parents, mode 0700 (as the XDG
// base directories ask), then checks it as above. An existing directory that is open to
// others is refused, not tightened: others may already have put something in it.
std::expected<void, std::string> make_private_dir(const std::filesystem::path& dir);

// As make_private_dir, for a directory of the user's own files in their home: an existing
// one of this user's is tightened to 0700, since an older version may have made it with the
// default mode; a link to another place of theirs (moved to another disk) is followed.
std::expected<void, std::string> make_private_data_dir(const std::filesystem::path& dir);

// What the choice of the runtime directory depends on, as this process finds it.
struct RuntimePlaces {
  // macOS: the per-user temporary folder confstr(_CS_DARWIN_USER_TEMP_DIR) names (private
  // to the user, short, the same whatever the host is called); empty elsewhere.
  std::string user_temp_dir;
  std::string xdg_runtime_dir;                     // XDG_RUNTIME_DIR, empty when unset
  std::optional<std::filesystem::path> cache_dir;  // user_cache_dir()
  std::string host_name;
};

RuntimePlaces runtime_places();

// The per-user directory of a program's runtime files (lock, socket, tray image): in the
// user's temporary folder when the system names one (macOS), else in an absolute
// XDG_RUNTIME_DIR, else <cache directory>/<identifier>/runtime-<host name> (a home
// directory may be shared between machines). Only composes the path.
std::expected<std::filesystem::path, std::string> runtime_dir_in(const RuntimePlaces& places,
                                                                 const std::string& identifier);

// runtime_dir_in for this process, made and checked as make_private_dir does.
std::expected<std::filesystem::path, std::string> private_runtime_dir(
    const std::string& identifier);

}  // namespace posix
