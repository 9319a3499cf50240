#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace shell {

// The per-user data directory of the application named by identifier;
// "unknown path" when no home directory can be found.
std::expected<std::filesystem::path, std::string> app_data_dir(const std::string& identifier);

}  // namespace shell
