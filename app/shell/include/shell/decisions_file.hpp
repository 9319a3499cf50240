#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "shell/permission_policy.hpp"
#include "shell/unique_function.hpp"

namespace shell {

// The decisions file's layout: {"decisions": [{"origin": ..., "kind": ..., "allowed": ...}]}.
std::string decisions_file_text(const PermissionDecisions& decisions);
// Read strictly: any member, kind or origin it does not know makes the whole file unreadable,
// so a damaged file never counts for more than nothing.
std::expected<PermissionDecisions, std::string> parse_decisions_file(std::string_view text);

// The permission decisions of one directory (the program's private data directory), kept in
// `permissions.json` beside the session, private to the user and replaced atomically.
//
// A file that is not accepted whole (damaged, not a regular file, another user's, open to
// others, or one this user cannot write, so that a decision taken back could not be saved
// over a grant in it) grants nothing: it is set aside under a name of its own, never
// overwritten, and the program starts from nothing decided. Such a problem, and a save that
// fails, is reported once through `report`; a file that could not be set aside is left
// alone and nothing is saved over it for the rest of the run.
class DecisionsFile final : public DecisionKeeper {
 public:
  using Report = UniqueFunction<void(const std::string& problem)>;

  DecisionsFile(std::filesystem::path directory, Report report);
  std::filesystem::path file() const { return directory_ / "permissions.json"; }

  PermissionDecisions load();
  void keep(const PermissionDecisions& decisions) override;
  // Signing out: the file goes (a set-aside one stays, for the user to look at).
  std::expected<void, std::string> remove() const;

 private:
  void report_once(const std::string& problem);
  std::expected<void, std::string> store(const PermissionDecisions& decisions) const;
  std::expected<std::filesystem::path, std::string> set_aside() const;

  std::filesystem::path directory_;
  Report report_;
  bool reported_ = false;
  bool frozen_ = false;
};

}  // namespace shell
