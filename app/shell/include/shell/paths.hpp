#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace shell {

// HOME when set and not empty, else the user database's entry for this user.
std::optional<std::filesystem::path> home_dir();

// The per-user data directory of the application named by identifier;
// "unknown path" when no home directory can be found.
std::expected<std::filesystem::path, std::string> app_data_dir(const std::string& identifier);

}  // namespace shell
