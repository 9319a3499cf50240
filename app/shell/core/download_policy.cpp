#include "shell/download_policy.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>

#include <unicode/uchar.h>

namespace shell {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trim_spaces(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
    char y = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] - 'A' + 'a') : b[i];
    if (x != y) return false;
  }
  return true;
}

// The length of the UTF-8 sequence at the start of `text` and the code point it encodes,
// or 0 when it is not a valid, shortest encoding of a scalar value.
std::size_t decode_utf8(std::string_view text, char32_t& code_point) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  std::uint8_t first = byte(0);
  std::size_t length = first < 0x80           ? 1
                       : (first >> 5) == 0x6  ? 2
                       : (first >> 4) == 0xe  ? 3
                       : (first >> 3) == 0x1e ? 4
                                              : 0;
  if (length == 0 || length > text.size()) return 0;
  char32_t value = length == 1 ? first : first & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return 0;
    value = (value << 6) | (byte(i) & 0x3f);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
    return 0;
  code_point = value;
  return length;
}

// Characters that never belong in a name: controls, and the invisible marks that turn text
// around, with which "report\u202Efdp.exe" would show as an innocent "report.exe.pdf".
bool is_dropped(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || (c >= 0x200b && c <= 0x200f) ||
         (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0xfeff;
}

// Characters that Windows, macOS' Finder or a shell's user would stumble over.
bool is_reserved(char32_t c) {
  return c == '<' || c == '>' || c == ':' || c == '"' || c == '|' || c == '?' || c == '*';
}

// Characters a file manager draws as empty room: every kind of space and line or paragraph
// separator, the braille blank, and the Hangul fillers (which Unicode counts as ignorable but
// fonts draw as wide as a letter). A run of them is one plain space, so that "\u2800\u2800.sh"
// or "invoice.pdf" followed by a screenful of spaces and ".desktop" shows what it is.
bool is_blank(char32_t c) {
  return c == ' ' || c == 0x2028 || c == 0x2029 || c == 0x2800 || c == 0x115f || c == 0x1160 ||
         c == 0x3164 || c == 0xffa0 || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

// What fonts draw as nothing at all (soft hyphens, joiners, variation selectors, tags, the
// combining grapheme joiner): Unicode's default-ignorable code points, left out of a name.
bool is_ignorable(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

std::string clean_characters(std::string_view text) {
  std::string clean;
  while (!text.empty()) {
    char32_t c = 0;
    std::size_t length = decode_utf8(text, c);
    if (length == 0) {
      clean += '_';
      text.remove_prefix(1);
      continue;
    }
    if (is_reserved(c))
      clean += '_';
    else if (is_blank(c)) {
      if (!clean.ends_with(' ')) clean += ' ';
    } else if (!is_dropped(c) && !is_ignorable(c))
      clean += text.substr(0, length);
    text.remove_prefix(length);
  }
  return clean;
}

std::string_view trim_name(std::string_view name) {
  while (!name.empty() && (name.front() == '.' || is_space(name.front()))) name.remove_prefix(1);
  while (!name.empty() && (name.back() == '.' || is_space(name.back()))) name.remove_suffix(1);
  return name;
}

// The longest start of `text` of at most `bytes` bytes that ends between two characters.
std::string_view utf8_prefix(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<std::uint8_t>(text[end]) & 0xc0) == 0x80) --end;
  return text.substr(0, end);
}

// Where the extension begins (its dot), or npos: a dot that is not the first character.
std::size_t extension_start(std::string_view name) {
  std::size_t dot = name.rfind('.');
  return dot == 0 ? std::string_view::npos : dot;
}

constexpr std::size_t kMaxExtensionBytes = 16;

std::string shorten(std::string_view name) {
  if (name.size() <= kMaxFileNameBytes) return std::string(name);
  std::size_t dot = extension_start(name);
  std::string_view extension;
  if (dot != std::string_view::npos && name.size() - dot <= kMaxExtensionBytes)
    extension = name.substr(dot);
  std::string_view stem = name.substr(0, name.size() - extension.size());
  stem = trim_name(utf8_prefix(stem, kMaxFileNameBytes - extension.size()));
  if (stem.empty()) stem = kFallbackFileName;
  return std::string(stem) + std::string(extension);
}

}  // namespace

bool is_local_document(std::string_view address) {
  const auto scheme_is = [&](std::string_view scheme) {
    return address.size() > scheme.size() &&
           std::ranges::equal(address.substr(0, scheme.size()), scheme, [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == b;
           });
  };
  return scheme_is("data:") || scheme_is("blob:");
}

bool is_attachment(std::string_view content_disposition) {
  std::string_view type = content_disposition.substr(0, content_disposition.find(';'));
  return iequals(trim_spaces(type), "attachment");
}

ResponseChoice decide_response(const ResponseFacts& response) {
  if (response.local_document_in_main_frame) return ResponseChoice::download;
  if (is_attachment(response.content_disposition)) return ResponseChoice::download;
  return response.engine_can_show ? ResponseChoice::show : ResponseChoice::download;
}

bool is_download_action(const NavigationFacts& action) {
  return action.download_attribute;
}

std::string plain_file_name(std::string_view suggested) {
  std::size_t slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested.remove_prefix(slash + 1);
  std::string clean = clean_characters(suggested);
  std::string_view name = trim_name(clean);
  if (name.empty()) return std::string(kFallbackFileName);
  return shorten(name);
}

std::string numbered_file_name(std::string_view name, int n) {
  if (n == 0) return std::string(name);
  std::size_t dot = extension_start(name);
  if (dot == std::string_view::npos) dot = name.size();
  return std::string(name.substr(0, dot)) + " (" + std::to_string(n) + ")" +
         std::string(name.substr(dot));
}

std::filesystem::path download_folder(const std::optional<std::filesystem::path>& xdg_download_dir,
                                      const std::filesystem::path& home) {
  auto normal = [](const std::filesystem::path& path) {
    auto clean = path.lexically_normal();
    return clean.has_filename() || clean == clean.root_path() ? clean : clean.parent_path();
  };
  if (xdg_download_dir && xdg_download_dir->is_absolute() &&
      normal(*xdg_download_dir) != normal(home))
    return normal(*xdg_download_dir);
  return home / "Downloads";
}

std::string_view failure_text(DownloadFailure failure) {
  switch (failure) {
    case DownloadFailure::not_writable:
      return "Download folder not writable";
    case DownloadFailure::disk_full:
      return "Disk full";
    case DownloadFailure::connection_lost:
      return "Connection lost";
    case DownloadFailure::other:
      break;
  }
  return "Could not be saved";
}

DownloadFailure failure_from_errno(int error_number) {
  switch (error_number) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOTDIR:
    case ELOOP:
      return DownloadFailure::not_writable;
    case ENOSPC:
    case EDQUOT:
      return DownloadFailure::disk_full;
    default:
      return DownloadFailure::other;
  }
}

}  // namespace shell
