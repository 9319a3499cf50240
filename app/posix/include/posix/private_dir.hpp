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

// The per-user directory of a program's runtime files (lock, socket, tray image):
// $XDG_RUNTIME_DIR/<identifier>, or <user cache directory>/<identifier>/runtime-<host name>
// without a runtime directory; made and checked as make_private_dir does.
std::expected<std::filesystem::path, std::string> private_runtime_dir(
    const std::string& identifier);

}  // namespace posix
