#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/json.hpp"

namespace quorvel {

// The saved session: what the service issued and who it belongs to.
struct SessionFile {
  std::string token;
  std::string email;
  bool operator==(const SessionFile&) const = default;
};

// Token trimmed; e-mail trimmed and lower-cased (Unicode white space and case mapping).
SessionFile normalise_session(std::string_view token, std::string_view email);

// The file's exact layout: four lines, two-space indent, no final line feed.
std::string session_file_text(const SessionFile& session);

// Reads a session file's text; errors carry the reader's message and position.
std::expected<SessionFile, std::string> parse_session_file(std::string_view text);

// The store for one directory; the commands below use the application data directory.
class SessionStore {
 public:
  explicit SessionStore(std::filesystem::path directory) : directory_(std::move(directory)) {}
  std::filesystem::path file() const { return directory_ / "session.json"; }
  std::expected<std::optional<SessionFile>, std::string> load() const;
  // Replaces the file atomically; it is private to its owner from the first byte. A session
  // whose file would be larger than load() reads is refused and the old file kept.
  std::expected<void, std::string> store(const SessionFile& session) const;
  // Removes the file and any temporary file that an interrupted save left behind.
  std::expected<void, std::string> remove() const;
  void remove_leftovers() const;

 private:
  std::filesystem::path directory_;
};

// Where the session lives: the application data directory, or why there is none. Worked
// out on the main thread (app.app_data_dir()); the file work runs on a worker.
using DataDir = std::expected<std::filesystem::path, std::string>;

// The store in that directory, which is created when missing and made private to its owner
// (0700) either way.
std::expected<SessionStore, std::string> session_store(const DataDir& directory);

// At start: makes the directory private and removes what interrupted saves left behind.
std::expected<void, std::string> prepare_session_store(const DataDir& directory);

std::expected<shell::Json, std::string> get_session(const DataDir& directory);
// The saved session's token, when there is one that is not empty: read once as the program
// starts, which then prepares for the web app. Reads only: nothing is created or changed, and
// a file that cannot be read counts as none.
std::optional<std::string> saved_token(const DataDir& directory);
std::expected<shell::Json, std::string> save_session(const DataDir& directory,
                                                     std::string_view token,
                                                     std::string_view email);
std::expected<shell::Json, std::string> clear_session(const DataDir& directory);

}  // namespace quorvel
