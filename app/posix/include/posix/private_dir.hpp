#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace posix {

// Succeeds only for a real directory (not a link to one) owned by this user that nobody
// else can enter.
std::expected<void, std::string> check_private_dir(const std::filesystem::path& dir);

// Creates the directory with mode 0700 when it is missing, then checks it as above.
std::expected<void, std::string> make_private_dir(const std::filesystem::path& dir);

// The per-user directory of a program's runtime files (lock, socket, tray image):
// $XDG_RUNTIME_DIR/<identifier>, or /tmp/<identifier>-<uid> without a runtime directory;
// made and checked as make_private_dir does.
std::expected<std::filesystem::path, std::string> private_runtime_dir(
    const std::string& identifier);

}  // namespace posix
