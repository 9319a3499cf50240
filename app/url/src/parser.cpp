// The basic URL parser: a state machine over the input's code points. Every decision
// it takes is on an ASCII code point, so it walks the UTF-8 bytes and percent-encodes
// the bytes of other code points one by one, which gives the same result.
#include <url/url.hpp>

#include <cstddef>
#include <string>
#include <string_view>

#include "code_points.hpp"
#include "errors.hpp"
#include "host.hpp"
#include "percent_encoding.hpp"
#include "schemes.hpp"
#include "utf8.hpp"

namespace url {

using namespace detail;

namespace {

// Below every byte value, so it cannot be mistaken for a character of the input.
constexpr int kEof = -1;

// The states run roughly from left to right through a URL. A handler gets one byte, stores what it
// finds in url_ or buffer_ and may name the next state; one that has only chosen a state steps the
// pointer back, and since the loop adds one again, the next handler sees the same byte.
enum class State {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ascii_case_insensitive(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ascii_case_insensitive(s, ".%2e") ||
         equals_ascii_case_insensitive(s, "%2e.") || equals_ascii_case_insensitive(s, "%2e%2e");
}

// Leading and trailing C0 controls and spaces go, and so does every tab and newline.
// Returns a view of `input` when nothing inside it had to be removed.
std::string_view preprocess(std::string_view input, std::string& storage) {
  while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
  bool has_tab_or_newline = false;
  for (char c : input) has_tab_or_newline = has_tab_or_newline || is_ascii_tab_or_newline(c);
  // The repair works on a copy, and tabs and newlines are then removed from that same copy. The
  // returned view may point into storage, so storage has to outlive the parse.
  if (auto repaired = replace_ill_formed_utf8(input)) {
    storage = std::move(*repaired);
  } else if (has_tab_or_newline) {
    storage.assign(input);
  } else {
    return input;
  }
  std::erase_if(storage, is_ascii_tab_or_newline);
  return storage;
}

}  // namespace

// Parses one input once: run() moves url_ out at the end. The input and the base are not copied,
// so both must outlive the call. The states share pointer_, buffer_ and the flags; buffer_ is
// emptied when a part is finished, except where a Windows drive letter passes from the file host
// to the path.
class Parser {
 public:
  Parser(std::string_view input, const Url* base) : input_(input), base_(base) {}

  std::expected<Url, std::string> run();

 private:
  using Result = std::expected<void, std::string_view>;

  // The code point at the pointer, or kEof past the end.
  int c() const {
    // Without the cast a byte of 0xFF would turn into -1 where char is signed and look like the
    // end.
    return pointer_ < size()
               ? static_cast<unsigned char>(input_[static_cast<std::size_t>(pointer_)])
               : kEof;
  }
  std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(input_.size()); }
  // The input after the code point at the pointer.
  std::string_view remaining() const {
    const std::ptrdiff_t start = pointer_ + 1;
    return start < size() ? input_.substr(static_cast<std::size_t>(start)) : std::string_view{};
  }
  // The input from the pointer on.
  std::string_view from_pointer() const {
    return pointer_ < size() ? input_.substr(static_cast<std::size_t>(pointer_))
                             : std::string_view{};
  }
  bool url_is_special() const { return is_special_scheme(url_.scheme_); }
  bool is_special_backslash(int c) const { return c == '\\' && url_is_special(); }
  void shorten_path();
  void copy_authority_from_base();

  Result scheme_start_state(int c);
  Result scheme_state(int c);
  Result no_scheme_state(int c);
  Result special_relative_or_authority_state(int c);
  Result path_or_authority_state(int c);
  Result relative_state(int c);
  Result relative_slash_state(int c);
  Result special_authority_slashes_state(int c);
  Result special_authority_ignore_slashes_state(int c);
  Result authority_state(int c);
  Result host_state(int c);
  Result port_state(int c);
  Result file_state(int c);
  Result file_slash_state(int c);
  Result file_host_state(int c);
  Result path_start_state(int c);
  Result path_state(int c);
  Result opaque_path_state(int c);
  Result query_state(int c);
  Result fragment_state(int c);
  Result step(int c);

  std::string_view input_;
  const Url* base_;
  Url url_;
  State state_ = State::scheme_start;
  // Signed, because a state may set it to -1 to start again at the first byte.
  std::ptrdiff_t pointer_ = 0;
  // Holds the text of the part being read: scheme, authority, host, port digits or one path
  // segment.
  std::string buffer_;
  bool at_sign_seen_ = false;
  // True between "[" and "]", where a colon belongs to an IPv6 address rather than to a port.
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

std::expected<Url, std::string> Parser::run() {
  // A state may move the pointer back to read a code point again; the run ends when
  // a step leaves the pointer on the end of the input.
  for (pointer_ = 0;; ++pointer_) {
    if (auto result = step(c()); !result) return std::unexpected(std::string(result.error()));
    // Tested after the step so that the end itself is fed to a state as kEof. A state that steps
    // back from the end makes the loop go round once more, and the next state gets kEof too.
    if (pointer_ >= size()) break;
  }
  return std::move(url_);
}

Parser::Result Parser::step(int c) {
  switch (state_) {
    case State::scheme_start:
      return scheme_start_state(c);
    case State::scheme:
      return scheme_state(c);
    case State::no_scheme:
      return no_scheme_state(c);
    case State::special_relative_or_authority:
      return special_relative_or_authority_state(c);
    case State::path_or_authority:
      return path_or_authority_state(c);
    case State::relative:
      return relative_state(c);
    case State::relative_slash:
      return relative_slash_state(c);
    case State::special_authority_slashes:
      return special_authority_slashes_state(c);
    case State::special_authority_ignore_slashes:
      return special_authority_ignore_slashes_state(c);
    case State::authority:
      return authority_state(c);
    case State::host:
      return host_state(c);
    case State::port:
      return port_state(c);
    case State::file:
      return file_state(c);
    case State::file_slash:
      return file_slash_state(c);
    case State::file_host:
      return file_host_state(c);
    case State::path_start:
      return path_start_state(c);
    case State::path:
      return path_state(c);
    case State::opaque_path:
      return opaque_path_state(c);
    case State::query:
      return query_state(c);
    case State::fragment:
      return fragment_state(c);
  }
  return {};
}

void Parser::shorten_path() {
  auto& path = url_.path_;
  // A ".." cannot remove the drive of a file URL: "C:" as the only segment stays.
  if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) {
    return;
  }
  if (!path.empty()) path.pop_back();
}

void Parser::copy_authority_from_base() {
  url_.username_ = base_->username_;
  url_.password_ = base_->password_;
  url_.host_ = base_->host_;
  url_.port_ = base_->port_;
}

Parser::Result Parser::scheme_start_state(int c) {
  if (c != kEof && is_ascii_alpha(static_cast<char>(c))) {
    buffer_.push_back(to_ascii_lower(static_cast<char>(c)));
    state_ = State::scheme;
  } else {
    state_ = State::no_scheme;
    --pointer_;
  }
  return {};
}

Parser::Result Parser::scheme_state(int c) {
  if (c != kEof &&
      (is_ascii_alphanumeric(static_cast<char>(c)) || c == '+' || c == '-' || c == '.')) {
    buffer_.push_back(to_ascii_lower(static_cast<char>(c)));
    return {};
  }
  if (c == ':') {
    url_.scheme_ = std::move(buffer_);
    buffer_.clear();
    if (url_.scheme_ == "file") {
      state_ = State::file;
    } else if (url_is_special() && base_ && base_->scheme_ == url_.scheme_) {
      // With a base of the same scheme, "https:x" is relative to it; without one, "x" is the host.
      state_ = State::special_relative_or_authority;
    } else if (url_is_special()) {
      state_ = State::special_authority_slashes;
    } else if (remaining().starts_with('/')) {
      state_ = State::path_or_authority;
      // Skips the slash just seen ahead; the next state looks at the byte after it.
      ++pointer_;
    } else {
      url_.opaque_path_ = true;
      // opaque_path_state writes to the first segment without a check, so it must exist.
      url_.path_.assign(1, std::string{});
      state_ = State::opaque_path;
    }
    return {};
  }
  // Not a scheme after all: read the input again as a relative URL.
  buffer_.clear();
  state_ = State::no_scheme;
  // The loop raises this to 0. "web/app" gets here at its "/".
  pointer_ = -1;
  return {};
}

Parser::Result Parser::no_scheme_state(int c) {
  if (!base_) return std::unexpected(kRelativeWithoutBase);
  // A path that is one string has no segments to resolve against, so only a fragment can be added
  // to such a base.
  if (base_->opaque_path_ && c != '#') return std::unexpected(kRelativeWithOpaqueBase);
  if (base_->opaque_path_) {
    url_.scheme_ = base_->scheme_;
    url_.opaque_path_ = true;
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    url_.fragment_ = std::string{};
    state_ = State::fragment;
  } else if (base_->scheme_ != "file") {
    state_ = State::relative;
    --pointer_;
  } else {
    state_ = State::file;
    --pointer_;
  }
  return {};
}

Parser::Result Parser::special_relative_or_authority_state(int c) {
  if (c == '/' && remaining().starts_with('/')) {
    state_ = State::special_authority_ignore_slashes;
    ++pointer_;
  } else {
    state_ = State::relative;
    --pointer_;
  }
  return {};
}

Parser::Result Parser::path_or_authority_state(int c) {
  if (c == '/') {
    state_ = State::authority;
  } else {
    state_ = State::path;
    --pointer_;
  }
  return {};
}

Parser::Result Parser::relative_state(int c) {
  // Set before the backslash test, which asks whether the scheme is special.
  url_.scheme_ = base_->scheme_;
  if (c == '/' || is_special_backslash(c)) {
    state_ = State::relative_slash;
    return {};
  }
  copy_authority_from_base();
  url_.path_ = base_->path_;
  url_.query_ = base_->query_;
  if (c == '?') {
    url_.query_ = std::string{};
    state_ = State::query;
  } else if (c == '#') {
    url_.fragment_ = std::string{};
    state_ = State::fragment;
  } else if (c != kEof) {
    // Anything else starts a new path, so the base query goes and the last segment with it: "c"
    // against "/a/b?q" gives "/a/c". An empty input skips this and keeps both path and query.
    url_.query_.reset();
    shorten_path();
    state_ = State::path;
    --pointer_;
  }
  return {};
}

Parser::Result Parser::relative_slash_state(int c) {
  if (url_is_special() && (c == '/' || c == '\\')) {
    state_ = State::special_authority_ignore_slashes;
  } else if (c == '/') {
    state_ = State::authority;
  } else {
    // The path is left empty here, so "/x" replaces the whole base path but keeps its host, port
    // and credentials.
    copy_authority_from_base();
    state_ = State::path;
    --pointer_;
  }
  return {};
}

Parser::Result Parser::special_authority_slashes_state(int c) {
  state_ = State::special_authority_ignore_slashes;
  if (c == '/' && remaining().starts_with('/')) {
    ++pointer_;
  } else {
    --pointer_;
  }
  return {};
}

Parser::Result Parser::special_authority_ignore_slashes_state(int c) {
  if (c != '/' && c != '\\') {
    state_ = State::authority;
    --pointer_;
  }
  return {};
}

Parser::Result Parser::authority_state(int c) {
  if (c == '@') {
    // An earlier "@" turns out to be part of the credentials. For "a@b@h" the first one stores
    // "a", the second puts "%40" before "b", and the username becomes "a%40b".
    if (at_sign_seen_) buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    const EncodeSet& userinfo = encode_set(EncodeSetName::userinfo);
    for (char code_point : buffer_) {
      // Only the first colon separates the name from the password; later ones go into the
      // password. The flag outlasts a second "@", so text after it still goes to the right field.
      if (code_point == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      percent_encode_byte(code_point, userinfo,
                          password_token_seen_ ? url_.password_ : url_.username_);
    }
    buffer_.clear();
  } else if (c == kEof || c == '/' || c == '?' || c == '#' || is_special_backslash(c)) {
    if (at_sign_seen_ && buffer_.empty()) return std::unexpected(kEmptyHost);
    // Read the host again from where it began.
    pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
    buffer_.clear();
    state_ = State::host;
  } else {
    buffer_.push_back(static_cast<char>(c));
  }
  return {};
}

Parser::Result Parser::host_state(int c) {
  if (c == ':' && !inside_brackets_) {
    // A port needs a host for every scheme, while the branch below refuses an empty host only for
    // special ones.
    if (buffer_.empty()) return std::unexpected(kEmptyHost);
    auto host = parse_host(buffer_, !url_is_special());
    if (!host) return std::unexpected(host.error());
    url_.host_ = std::move(*host);
    buffer_.clear();
    state_ = State::port;
  } else if (c == kEof || c == '/' || c == '?' || c == '#' || is_special_backslash(c)) {
    --pointer_;
    if (url_is_special() && buffer_.empty()) return std::unexpected(kEmptyHost);
    auto host = parse_host(buffer_, !url_is_special());
    if (!host) return std::unexpected(host.error());
    url_.host_ = std::move(*host);
    buffer_.clear();
    state_ = State::path_start;
  } else {
    if (c == '[') inside_brackets_ = true;
    if (c == ']') inside_brackets_ = false;
    buffer_.push_back(static_cast<char>(c));
  }
  return {};
}

Parser::Result Parser::port_state(int c) {
  if (c != kEof && is_ascii_digit(static_cast<char>(c))) {
    buffer_.push_back(static_cast<char>(c));
    return {};
  }
  if (c == kEof || c == '/' || c == '?' || c == '#' || is_special_backslash(c)) {
    if (!buffer_.empty()) {
      std::uint32_t port = 0;
      for (char digit : buffer_) {
        port = port * 10 + static_cast<std::uint32_t>(digit - '0');
        // Checked per digit, so port is at most 65535 * 10 + 9 and cannot overflow, however many
        // digits follow.
        if (port > 0xFFFF) return std::unexpected(kInvalidPort);
      }
      if (default_port(url_.scheme_) == port) {
        // The default port is dropped, so a URL that spells it out equals one that does not.
        url_.port_.reset();
      } else {
        url_.port_ = static_cast<std::uint16_t>(port);
      }
      buffer_.clear();
    }
    state_ = State::path_start;
    --pointer_;
    return {};
  }
  return std::unexpected(kInvalidPort);
}

Parser::Result Parser::file_state(int c) {
  url_.scheme_ = "file";
  url_.host_ = std::string{};
  if (c == '/' || c == '\\') {
    state_ = State::file_slash;
  } else if (base_ && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    if (c == '?') {
      url_.query_ = std::string{};
      state_ = State::query;
    } else if (c == '#') {
      url_.fragment_ = std::string{};
      state_ = State::fragment;
    } else if (c != kEof) {
      url_.query_.reset();
      // A drive letter in the input replaces the whole base path instead of its last segment.
      // "C|/x" arrives here, as "|" cannot be in a scheme.
      if (!starts_with_windows_drive_letter(from_pointer())) {
        shorten_path();
      } else {
        url_.path_.clear();
      }
      state_ = State::path;
      --pointer_;
    }
  } else {
    state_ = State::path;
    --pointer_;
  }
  return {};
}

Parser::Result Parser::file_slash_state(int c) {
  if (c == '/' || c == '\\') {
    state_ = State::file_host;
    return {};
  }
  if (base_ && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
    if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path_.empty() &&
        is_normalized_windows_drive_letter(base_->path_[0])) {
      url_.path_.push_back(base_->path_[0]);
    }
  }
  state_ = State::path;
  --pointer_;
  return {};
}

Parser::Result Parser::file_host_state(int c) {
  if (c != kEof && c != '/' && c != '\\' && c != '?' && c != '#') {
    buffer_.push_back(static_cast<char>(c));
    return {};
  }
  --pointer_;
  if (is_windows_drive_letter(buffer_)) {
    // "file://C:/x" names a drive, not a host: the buffer goes on as the first segment.
    state_ = State::path;
  } else if (buffer_.empty()) {
    url_.host_ = std::string{};
    state_ = State::path_start;
  } else {
    auto host = parse_host(buffer_, !url_is_special());
    if (!host) return std::unexpected(host.error());
    // One lower-case comparison is enough because parse_host has already lower-cased the name.
    if (*host == "localhost") host->clear();
    url_.host_ = std::move(*host);
    buffer_.clear();
    state_ = State::path_start;
  }
  return {};
}

Parser::Result Parser::path_start_state(int c) {
  if (url_is_special()) {
    state_ = State::path;
    if (c != '/' && c != '\\') --pointer_;
  } else if (c == '?') {
    url_.query_ = std::string{};
    state_ = State::query;
  } else if (c == '#') {
    url_.fragment_ = std::string{};
    state_ = State::fragment;
  } else if (c != kEof) {
    state_ = State::path;
    if (c != '/') --pointer_;
  }
  return {};
}

Parser::Result Parser::path_state(int c) {
  const bool slash = c == '/' || is_special_backslash(c);
  if (!(c == kEof || slash || c == '?' || c == '#')) {
    percent_encode_byte(static_cast<char>(c), encode_set(EncodeSetName::path), buffer_);
    return {};
  }
  // Tested at the end of a segment. For "/a/../b" the segment "a" is pushed, ".." removes it and
  // "b" follows.
  if (is_double_dot_segment(buffer_)) {
    shorten_path();
    // With no slash behind, the dots were the last segment; the empty one keeps the trailing
    // slash, so "/a/b/.." ends as "/a/".
    if (!slash) url_.path_.emplace_back();
  } else if (is_single_dot_segment(buffer_)) {
    if (!slash) url_.path_.emplace_back();
  } else {
    // Only the first segment can be a drive, and "C|" is stored as "C:", the form that
    // shorten_path looks for.
    if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer_)) {
      buffer_[1] = ':';
    }
    url_.path_.push_back(std::move(buffer_));
  }
  buffer_.clear();
  if (c == '?') {
    url_.query_ = std::string{};
    state_ = State::query;
  } else if (c == '#') {
    url_.fragment_ = std::string{};
    state_ = State::fragment;
  }
  return {};
}

Parser::Result Parser::opaque_path_state(int c) {
  std::string& path = url_.path_[0];
  if (c == '?') {
    url_.query_ = std::string{};
    state_ = State::query;
  } else if (c == '#') {
    url_.fragment_ = std::string{};
    state_ = State::fragment;
  } else if (c == ' ') {
    // A space right before the query or fragment is encoded, so that the path keeps
    // it when the URL is read again.
    const std::string_view rest = remaining();
    path += rest.starts_with('?') || rest.starts_with('#') ? "%20" : " ";
  } else if (c != kEof) {
    percent_encode_byte(static_cast<char>(c), encode_set(EncodeSetName::c0_control), path);
  }
  return {};
}

Parser::Result Parser::query_state(int c) {
  if (c == '#') {
    url_.fragment_ = std::string{};
    state_ = State::fragment;
  } else if (c != kEof) {
    const EncodeSet& set =
        encode_set(url_is_special() ? EncodeSetName::special_query : EncodeSetName::query);
    // Each change to this state has set query_ first, so it holds a value even for a lone "?".
    percent_encode_byte(static_cast<char>(c), set, *url_.query_);
  }
  return {};
}

// Nothing leads out of this last state, so a further "#" is part of the fragment.
Parser::Result Parser::fragment_state(int c) {
  if (c != kEof) {
    percent_encode_byte(static_cast<char>(c), encode_set(EncodeSetName::fragment), *url_.fragment_);
  }
  return {};
}

std::expected<Url, std::string> parse(std::string_view input, const Url* base) {
  std::string storage;
  // The storage lives until run() has returned, and the resulting Url owns its strings, so nothing
  // points into it afterwards.
  return Parser(preprocess(input, storage), base).run();
}

}  // namespace url
