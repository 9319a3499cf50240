#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace posix {

// Puts `text` in `target` (a file of `directory`) whole or not at all: written to a file of
// `temporary_prefix` + six random characters beside it, made 0600 by mkstemp from the first
// byte, synced, then renamed over the target and the directory synced. A crash or a full
// disk leaves the previous file whole; a failure removes the temporary file.
std::expected<void, std::string> replace_private_file(const std::filesystem::path& directory,
                                                      std::string_view temporary_prefix,
                                                      const std::filesystem::path& target,
                                                      std::string_view text);

}  // namespace posix
