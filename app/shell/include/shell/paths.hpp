#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace shell {

// HOME when set and not empty, else the user database's entry for this user.
std::optional<std::filesystem::path> home_dir();

// The per-user data directory of the application named by identifier;
// "unknown path" when no home directory can be found.
std::expected<std::filesystem::path, std::string> app_data_dir(const std::string& identifier);

// Creates dir when missing (with any missing parents, 0700 as the XDG base directories ask)
// and leaves dir itself private to its owner: mode 0700, tightened when it exists.
std::expected<void, std::error_code> make_private_dir(const std::filesystem::path& dir);

// The per-user cache directory: XDG_CACHE_HOME when absolute, else ~/.cache.
std::optional<std::filesystem::path> user_cache_dir();

}  // namespace shell
