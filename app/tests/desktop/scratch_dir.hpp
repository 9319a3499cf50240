/*
 * Gives a test a uniquely named directory under the system's temporary one for as long as the
 * object lives.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace quorvel::desktop_testing {

// A private temporary directory, removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorvel-desktop-XXXXXX").string();
    // mkdtemp writes the unique name over the X's, so it needs the mutable buffer.
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace quorvel::desktop_testing
