#include "session/session.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "text/json_reader.hpp"
#include "text/json_text.hpp"
#include "text/text.hpp"

namespace quorvel {

namespace {

namespace fs = std::filesystem;

// Closes a descriptor when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

void append_json_string(std::string& out, std::string_view value) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char c : value) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

std::expected<std::string, std::string> read_whole_file(const fs::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return std::unexpected(os_error(errno));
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
  }
  return content;
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A string member of the session object.
std::expected<void, std::string> read_member(JsonReader& reader, std::optional<std::string>& slot) {
  auto value = reader.read_value();
  if (!value) return std::unexpected(value.error());
  if (!value->is_string()) return std::unexpected(reader.error(invalid_type(*value, "a string")));
  slot = value->get<std::string>();
  return {};
}

}  // namespace

std::string os_error(int error_number) {
  return std::generic_category().message(error_number) + " (os error " +
         std::to_string(error_number) + ")";
}

SessionFile normalise_session(std::string_view token, std::string_view email) {
  return SessionFile{std::string(trim_unicode(token)), lower_unicode(trim_unicode(email))};
}

std::string session_file_text(const SessionFile& session) {
  std::string text = "{\n  \"token\": ";
  append_json_string(text, session.token);
  text += ",\n  \"email\": ";
  append_json_string(text, session.email);
  text += "\n}";
  return text;
}

std::expected<SessionFile, std::string> parse_session_file(std::string_view text) {
  JsonReader reader(text);
  auto first = reader.peek();
  if (first != '{') {
    auto value = reader.read_value();
    if (!value) return std::unexpected(value.error());
    return std::unexpected(reader.error(invalid_type(*value, "struct SessionFile")));
  }
  reader.take();
  std::optional<std::string> token;
  std::optional<std::string> email;
  bool first_member = true;
  for (;;) {
    auto next = reader.peek();
    if (!next) return std::unexpected(reader.error("EOF while parsing an object"));
    reader.take();
    if (*next == '}' && first_member) break;
    if (!first_member) {
      if (*next == '}') break;
      if (*next != ',') return std::unexpected(reader.error("expected `,` or `}`"));
      next = reader.peek();
      if (!next) return std::unexpected(reader.error("EOF while parsing an object"));
      reader.take();
      if (*next == '}') return std::unexpected(reader.error("trailing comma"));
    }
    first_member = false;
    if (*next != '"') return std::unexpected(reader.error("key must be a string"));
    auto key = reader.read_string();
    if (!key) return std::unexpected(key.error());
    if ((*key == "token" && token) || (*key == "email" && email))
      return std::unexpected(reader.error("duplicate field `" + *key + "`"));
    auto colon = reader.peek();
    if (!colon) return std::unexpected(reader.error("EOF while parsing an object"));
    reader.take();
    if (*colon != ':') return std::unexpected(reader.error("expected `:`"));
    std::expected<void, std::string> read;
    if (*key == "token") {
      read = read_member(reader, token);
    } else if (*key == "email") {
      read = read_member(reader, email);
    } else if (auto ignored = reader.read_value(); !ignored) {
      read = std::unexpected(ignored.error());
    }
    if (!read) return std::unexpected(read.error());
  }
  if (!token) return std::unexpected(reader.error(missing_field("token")));
  if (!email) return std::unexpected(reader.error(missing_field("email")));
  if (!reader.at_end()) {
    reader.take();
    return std::unexpected(reader.error("trailing characters"));
  }
  return SessionFile{std::move(*token), std::move(*email)};
}

std::expected<std::optional<SessionFile>, std::string> SessionStore::load() const {
  std::error_code ignored;
  if (!fs::exists(file(), ignored)) return std::nullopt;
  auto content = read_whole_file(file());
  if (!content) return std::unexpected(content.error());
  if (!is_valid_utf8(*content)) return std::unexpected("stream did not contain valid UTF-8");
  auto session = parse_session_file(*content);
  if (!session) return std::unexpected(session.error());
  return *session;
}

std::expected<void, std::string> SessionStore::store(const SessionFile& session) const {
  // Written beside the target and renamed over it, so a crash or a full disk leaves the
  // previous session whole; mkstemp creates the file with mode 0600, so the token is never
  // readable by anyone else, not even for a moment.
  std::string temporary = (directory_ / ".session.json.XXXXXX").string();
  FileDescriptor fd(::mkstemp(temporary.data()));
  if (fd.get() < 0) return std::unexpected(os_error(errno));
  auto fail = [&temporary](int error_number) {
    ::unlink(temporary.c_str());
    return std::unexpected(os_error(error_number));
  };
  if (::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0) return fail(errno);
  if (!write_all(fd.get(), session_file_text(session))) return fail(errno);
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (::close(fd.release()) != 0) return fail(errno);
  if (::rename(temporary.c_str(), file().c_str()) != 0) return fail(errno);
  FileDescriptor directory(::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.get() >= 0) ::fsync(directory.get());
  return {};
}

std::expected<void, std::string> SessionStore::remove() const {
  std::error_code ignored;
  if (!fs::exists(file(), ignored)) return {};
  if (::unlink(file().c_str()) != 0) return std::unexpected(os_error(errno));
  return {};
}

std::expected<SessionStore, std::string> session_store(const shell::AppHandle& app) {
  auto directory = app.app_data_dir();
  if (!directory) return std::unexpected(directory.error());
  std::error_code error;
  fs::create_directories(*directory, error);
  if (error) return std::unexpected(os_error(error.value()));
  return SessionStore(*directory);
}

std::expected<shell::Json, std::string> get_session(const shell::AppHandle& app) {
  auto store = session_store(app);
  if (!store) return std::unexpected(store.error());
  auto session = store->load();
  if (!session) return std::unexpected(session.error());
  if (!*session) return shell::Json(nullptr);
  shell::Json record = shell::Json::object();
  record["token"] = (*session)->token;
  record["email"] = (*session)->email;
  return record;
}

std::expected<shell::Json, std::string> save_session(const shell::AppHandle& app,
                                                     std::string_view token,
                                                     std::string_view email) {
  auto store = session_store(app);
  if (!store) return std::unexpected(store.error());
  if (auto saved = store->store(normalise_session(token, email)); !saved)
    return std::unexpected(saved.error());
  return shell::Json(nullptr);
}

std::expected<shell::Json, std::string> clear_session(const shell::AppHandle& app) {
  auto store = session_store(app);
  if (!store) return std::unexpected(store.error());
  if (auto removed = store->remove(); !removed) return std::unexpected(removed.error());
  return shell::Json(nullptr);
}

}  // namespace quorvel
