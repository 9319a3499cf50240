#include "session/session.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/os_error.hpp"
#include "posix/private_dir.hpp"
#include "posix/private_file.hpp"
#include "posix/unique_fd.hpp"
#include "shell/arguments.hpp"
#include "text/json_reader.hpp"
#include "text/text.hpp"

namespace quorvel {

namespace {

namespace fs = std::filesystem;
using posix::os_error;
using posix::UniqueFd;

// Far above any real session (a token and an address), far below what would hurt to read.
constexpr std::size_t kMaxSessionBytes = 64 * 1024;
constexpr std::string_view kTemporaryPrefix = ".session.json.";

std::string too_large() {
  return "the session file is larger than " + std::to_string(kMaxSessionBytes / 1024) + " KiB";
}

// The whole file, or nothing when there is none. Only a regular file is read: the file is
// opened without waiting, so a FIFO in its place cannot hold up the caller.
std::expected<std::optional<std::string>, std::string> read_session_bytes(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    return std::unexpected(os_error(errno));
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(os_error(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(os_error(EISDIR));
  if (!S_ISREG(info.st_mode)) return std::unexpected("the session file is not a regular file");
  std::string content;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error(errno));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
    if (content.size() > kMaxSessionBytes) return std::unexpected(too_large());
  }
  return content;
}

// A string member of the session object.
std::expected<void, std::string> read_member(JsonReader& reader, std::optional<std::string>& slot) {
  auto value = reader.read_value();
  if (!value) return std::unexpected(value.error());
  if (!value->is_string())
    return std::unexpected(reader.error(shell::invalid_type(*value, "a string")));
  slot = value->get<std::string>();
  return {};
}

}  // namespace

SessionFile normalise_session(std::string_view token, std::string_view email) {
  return SessionFile{std::string(trim_unicode(token)), lower_unicode(trim_unicode(email))};
}

std::string session_file_text(const SessionFile& session) {
  shell::Json record = shell::Json::object();
  record["token"] = session.token;
  record["email"] = session.email;
  // Two-space indent, members in this order, no final line feed. Both values are always
  // UTF-8 (they come from the page); should a byte be ill-formed it is replaced rather than
  // thrown over.
  return record.dump(2, ' ', false, shell::Json::error_handler_t::replace);
}

std::expected<SessionFile, std::string> parse_session_file(std::string_view text) {
  JsonReader reader(text);
  if (reader.peek() != '{') {
    auto value = reader.read_value();
    if (!value) return std::unexpected(value.error());
    return std::unexpected(reader.error(shell::invalid_type(*value, "struct SessionFile")));
  }
  std::optional<std::string> token;
  std::optional<std::string> email;
  auto slot = [&](const std::string& key) {
    return key == "token" ? &token : key == "email" ? &email : nullptr;
  };
  auto read = reader.read_members(
      [&](const std::string& key) -> JsonReader::Step {
        if (auto* field = slot(key); field != nullptr && field->has_value())
          return std::unexpected(reader.error("duplicate field `" + key + "`"));
        return {};
      },
      [&](const std::string& key) -> JsonReader::Step {
        if (auto* field = slot(key)) return read_member(reader, *field);
        auto ignored = reader.read_value();
        if (!ignored) return std::unexpected(ignored.error());
        return {};
      });
  if (!read) return std::unexpected(read.error());
  if (!token) return std::unexpected(reader.error(shell::missing_field("token")));
  if (!email) return std::unexpected(reader.error(shell::missing_field("email")));
  if (!reader.at_end()) {
    reader.take();
    return std::unexpected(reader.error("trailing characters"));
  }
  return SessionFile{std::move(*token), std::move(*email)};
}

std::expected<std::optional<SessionFile>, std::string> SessionStore::load() const {
  auto content = read_session_bytes(file());
  if (!content) return std::unexpected(content.error());
  if (!*content) return std::nullopt;
  if (!is_valid_utf8(**content)) return std::unexpected("stream did not contain valid UTF-8");
  auto session = parse_session_file(**content);
  if (!session) return std::unexpected(session.error());
  return *session;
}

std::expected<void, std::string> SessionStore::store(const SessionFile& session) const {
  // A file the reader would refuse is not written: it would stand as saved until the next
  // start, which could then not read it.
  const std::string text = session_file_text(session);
  if (text.size() > kMaxSessionBytes) return std::unexpected(too_large());
  // Written beside the target and renamed over it, so a crash or a full disk leaves the
  // previous session whole; mkstemp creates the file with mode 0600, so the token is never
  // readable by anyone else, not even for a moment.
  return posix::replace_private_file(directory_, kTemporaryPrefix, file(), text);
}

std::expected<void, std::string> SessionStore::remove() const {
  remove_leftovers();
  if (::unlink(file().c_str()) != 0 && errno != ENOENT) return std::unexpected(os_error(errno));
  return {};
}

// A save that was killed half-way leaves its temporary file, which holds a token. This
// instance is the only writer, so any such file is a leftover.
void SessionStore::remove_leftovers() const {
  std::error_code error;
  for (fs::directory_iterator it(directory_, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() == kTemporaryPrefix.size() + 6 && name.starts_with(kTemporaryPrefix))
      ::unlink(it->path().c_str());
  }
}

std::expected<SessionStore, std::string> session_store(const DataDir& directory) {
  if (!directory) return std::unexpected(directory.error());
  if (auto made = posix::make_private_data_dir(*directory); !made)
    return std::unexpected(made.error());
  return SessionStore(*directory);
}

std::expected<void, std::string> prepare_session_store(const DataDir& directory) {
  auto store = session_store(directory);
  if (!store) return std::unexpected(store.error());
  store->remove_leftovers();
  return {};
}

std::expected<shell::Json, std::string> get_session(const DataDir& directory) {
  auto store = session_store(directory);
  if (!store) return std::unexpected(store.error());
  auto session = store->load();
  if (!session) return std::unexpected(session.error());
  if (!*session) return shell::Json(nullptr);
  shell::Json record = shell::Json::object();
  record["token"] = (*session)->token;
  record["email"] = (*session)->email;
  return record;
}

std::optional<std::string> saved_token(const DataDir& directory) {
  if (!directory) return std::nullopt;
  auto session = SessionStore(*directory).load();
  if (!session || !*session || (*session)->token.empty()) return std::nullopt;
  return (*session)->token;
}

std::expected<shell::Json, std::string> save_session(const DataDir& directory,
                                                     std::string_view token,
                                                     std::string_view email) {
  auto store = session_store(directory);
  if (!store) return std::unexpected(store.error());
  if (auto saved = store->store(normalise_session(token, email)); !saved)
    return std::unexpected(saved.error());
  return shell::Json(nullptr);
}

std::expected<shell::Json, std::string> clear_session(const DataDir& directory) {
  auto store = session_store(directory);
  if (!store) return std::unexpected(store.error());
  if (auto removed = store->remove(); !removed) return std::unexpected(removed.error());
  return shell::Json(nullptr);
}

}  // namespace quorvel
