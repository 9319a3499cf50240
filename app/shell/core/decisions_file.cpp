/*
 * Keeps the user's permission decisions in a private JSON file. load() reads the file through
 * read_file() and parse_decisions_file(), which accept it whole or refuse it whole. A refused file
 * is moved aside under a free name and the program starts with no decisions; if the move fails,
 * frozen_ is set and keep() writes nothing from then on. keep() otherwise turns the decisions into
 * text and replaces the file. load() has to come before keep(), because only load() finds out
 * whether the file on disk must be left alone.
 */
#include "shell/decisions_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "posix/os_error.hpp"
#include "posix/private_file.hpp"
#include "posix/unique_fd.hpp"
#include "shell/json.hpp"
#include "shell/json_limits.hpp"

namespace shell {

namespace {

namespace fs = std::filesystem;
using posix::os_error;
using posix::UniqueFd;

// A few hundred decisions at most; far below anything that would hurt to read.
constexpr std::size_t kMaxBytes = 64 * 1024;
// The names tried are permissions.json.unreadable, then the same with -1 up to -99.
constexpr int kMaxSetAside = 100;
constexpr std::string_view kTemporaryPrefix = ".permissions.json.";

// "https://host" or "http://host:port": an origin as the engines name it, nothing after.
bool is_origin(std::string_view text) {
  std::string_view rest;
  if (text.starts_with("https://"))
    rest = text.substr(8);
  else if (text.starts_with("http://"))
    rest = text.substr(7);
  else
    return false;
  if (rest.empty()) return false;
  for (char c : rest)
    if (c == '/' || c == '?' || c == '#' || c == '@' || c == '\\' ||
        static_cast<unsigned char>(c) <= ' ')
      return false;
  return true;
}

// Gives the key of one decision and puts its answer in allowed, which is written only on success.
// Exactly three members are required, so an entry with an extra one is refused, and the whole file
// with it.
std::expected<std::pair<std::string, PermissionKind>, std::string> read_entry(const Json& entry,
                                                                              bool& allowed) {
  if (!entry.is_object() || entry.size() != 3)
    return std::unexpected("a decision is not {origin, kind, allowed}");
  auto origin = entry.find("origin");
  auto kind = entry.find("kind");
  auto allow = entry.find("allowed");
  if (origin == entry.end() || kind == entry.end() || allow == entry.end() ||
      !origin->is_string() || !kind->is_string() || !allow->is_boolean())
    return std::unexpected("a decision is not {origin, kind, allowed}");
  const auto& origin_text = origin->get_ref<const std::string&>();
  if (!is_origin(origin_text)) return std::unexpected("a decision names no origin");
  auto known = permission_kind_named(kind->get_ref<const std::string&>());
  if (!known) return std::unexpected("a decision names an unknown kind");
  allowed = allow->get<bool>();
  return std::pair{origin_text, *known};
}

// Moves `from` to `to` unless `to` exists; EEXIST when it does.
int move_without_replacing(const fs::path& from, const fs::path& to) {
#if defined(__linux__)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // These two errors mean that the kernel or the file system does not support the flag, so link()
  // below is tried. Any other error, EEXIST included, is final.
  if (errno != EINVAL && errno != ENOSYS) return errno;
#elif defined(__APPLE__)
  if (::renamex_np(from.c_str(), to.c_str(), RENAME_EXCL) == 0) return 0;
  if (errno != ENOTSUP) return errno;
#endif
  // link() fails with EEXIST when the target exists, so this way replaces nothing either.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

// What the file holds when it may be believed; the reason otherwise. Nothing there is no
// problem. The file is opened without waiting, so a FIFO in its place holds nobody up.
enum class Found { nothing, accepted, refused };
struct Reading {
  Found found = Found::nothing;
  PermissionDecisions decisions;
  std::string problem;
};

Reading read_file(const fs::path& path) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, and the file
  // is then refused.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
  if (fd.get() < 0) {
    if (errno == ENOENT) return {};
    return {Found::refused, {}, os_error(errno)};
  }
  struct stat info {};
  // The checks ask the open descriptor, not the path, so they hold for the very file that is read
  // below, even if the path is renamed meanwhile.
  if (::fstat(fd.get(), &info) != 0) return {Found::refused, {}, os_error(errno)};
  if (!S_ISREG(info.st_mode)) return {Found::refused, {}, "it is not a regular file"};
  if (info.st_uid != ::geteuid()) return {Found::refused, {}, "it belongs to another user"};
  // Any permission bit for group or others refuses the file: 0640 & 077 leaves 040, while 0600
  // leaves 0.
  if ((info.st_mode & 077) != 0) return {Found::refused, {}, "others may read or change it"};
  if ((info.st_mode & S_IWUSR) == 0) return {Found::refused, {}, "it cannot be written"};
  std::string content;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {Found::refused, {}, os_error(errno)};
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
    // Checked after each block, so content never exceeds the limit by more than one buffer, even
    // if the file grows while it is read. Exactly 64 KiB is still accepted.
    if (content.size() > kMaxBytes) return {Found::refused, {}, "it is larger than 64 KiB"};
  }
  auto decisions = parse_decisions_file(content);
  if (!decisions) return {Found::refused, {}, decisions.error()};
  return {Found::accepted, std::move(*decisions), {}};
}

}  // namespace

std::string decisions_file_text(const PermissionDecisions& decisions) {
  Json list = Json::array();
  for (const auto& [key, decision] : decisions.entries()) {
    Json entry = Json::object();
    entry["origin"] = key.first;
    entry["kind"] = std::string(permission_kind_name(key.second));
    entry["allowed"] = decision == Decision::allow;
    list.push_back(std::move(entry));
  }
  Json file = Json::object();
  file["decisions"] = std::move(list);
  // With the replace handler, invalid UTF-8 in an origin becomes U+FFFD; the default handler would
  // throw.
  return file.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::expected<PermissionDecisions, std::string> parse_decisions_file(std::string_view text) {
  // Checked on the raw text, before a deeply nested Json value can be built from it.
  if (nests_deeper_than(text)) return std::unexpected("it nests too deeply");
  Json file = Json::parse(text, nullptr, false);
  if (file.is_discarded()) return std::unexpected("it is not JSON");
  // The order matters: contains() comes before the subscript, which on a non-const object would
  // insert a missing member as null.
  if (!file.is_object() || file.size() != 1 || !file.contains("decisions") ||
      !file["decisions"].is_array())
    return std::unexpected("it holds no list of decisions");
  PermissionDecisions decisions;
  for (const auto& entry : file["decisions"]) {
    bool allowed = false;
    auto key = read_entry(entry, allowed);
    if (!key) return std::unexpected(key.error());
    // Two answers for one question: which one the user meant cannot be told.
    if (decisions.find(key->first, key->second))
      return std::unexpected("a decision is there twice");
    decisions.set(key->first, key->second, allowed ? Decision::allow : Decision::deny);
  }
  return decisions;
}

DecisionsFile::DecisionsFile(fs::path directory, Report report)
    : directory_(std::move(directory)), report_(std::move(report)) {}

// One report for the life of this object: after a problem in load(), a later failure in keep()
// stays silent.
void DecisionsFile::report_once(const std::string& problem) {
  if (reported_) return;
  reported_ = true;
  if (report_) report_(problem);
}

PermissionDecisions DecisionsFile::load() {
  Reading reading = read_file(file());
  // A missing file ends here too, with empty decisions and no report.
  if (reading.found != Found::refused) return std::move(reading.decisions);
  auto aside = set_aside();
  if (!aside) {
    // The refused file is still in place, and a later keep() would rename a new one over it.
    frozen_ = true;
    report_once("Saved permissions could not be read (" + reading.problem +
                "); nothing will be remembered until " + file().string() + " is fixed");
    return {};
  }
  report_once("Saved permissions could not be read (" + reading.problem + "); kept as " +
              aside->string() + ", every site asks again");
  return {};
}

// Returns the name the file was given. Only EEXIST moves on to the next name; another error would
// not go away with a different name. When all the names are taken the result is an error too, and
// load() freezes the file.
std::expected<fs::path, std::string> DecisionsFile::set_aside() const {
  for (int n = 0; n < kMaxSetAside; ++n) {
    // Appended, not concatenated: GCC 12's Release build takes `"-" + to_string(n)` for an
    // overlapping copy.
    std::string name = "permissions.json.unreadable";
    if (n > 0) name.append("-").append(std::to_string(n));
    fs::path target = directory_ / name;
    int error = move_without_replacing(file(), target);
    if (error == 0) return target;
    if (error != EEXIST) return std::unexpected(os_error(error));
  }
  return std::unexpected(os_error(EEXIST));
}

// Callers are not told of a failure; it goes to the report, and the decisions they hold in memory
// stay as they are.
void DecisionsFile::keep(const PermissionDecisions& decisions) {
  if (frozen_) return;
  if (auto stored = store(decisions); !stored)
    report_once("Permissions could not be saved (" + stored.error() +
                "); they hold until Quorvel quits");
}

// Written beside the target and renamed over it, as the session is: a crash or a full disk
// leaves the previous decisions whole, and mkstemp makes the file 0600 from the first byte.
std::expected<void, std::string> DecisionsFile::store(const PermissionDecisions& decisions) const {
  const std::string text = decisions_file_text(decisions);
  // The same limit as in read_file(), so that no file is written that the next load() would refuse
  // for its size.
  if (text.size() > kMaxBytes) return std::unexpected("too many decisions to keep");
  return posix::replace_private_file(directory_, kTemporaryPrefix, file(), text);
}

// A file that is already gone counts as removed. Copies set aside earlier are left where they are.
std::expected<void, std::string> DecisionsFile::remove() const {
  if (::unlink(file().c_str()) != 0 && errno != ENOENT) return std::unexpected(os_error(errno));
  return {};
}

}  // namespace shell
