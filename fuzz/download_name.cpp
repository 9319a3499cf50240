// What a page or a response names a download (the `download` attribute, Content-Disposition)
// and the header's type: whatever the bytes, the name the file gets is one plain entry of the
// download folder that nothing hides, within the length limit, and is the same when reduced
// again; numbered copies stay plain names too. Nothing in it draws as nothing, and blank
// room is only ever one plain space between visible characters.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <string>

#include "fuzz_check.hpp"
#include "shell/download_policy.hpp"

namespace {

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto byte = static_cast<std::uint8_t>(text[i]);
    std::size_t length = byte < 0x80           ? 1
                         : (byte >> 5) == 0x6  ? 2
                         : (byte >> 4) == 0xe  ? 3
                         : (byte >> 3) == 0x1e ? 4
                                               : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<std::uint8_t>(text[i + k]) & 0xc0) != 0x80) return false;
    i += length;
  }
  return true;
}

void check_plain(const std::string& name, const char* what) {
  fuzz::check(!name.empty(), what, name);
  fuzz::check(name.size() <= shell::kMaxFileNameBytes + 8, what, name);
  fuzz::check(name.find('/') == std::string::npos && name.find('\\') == std::string::npos, what,
              name);
  fuzz::check(name.front() != '.' && name.front() != ' ', what, name);
  fuzz::check(name != "." && name != "..", what, name);
  for (char c : name) fuzz::check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, what, name);
  fuzz::check(valid_utf8(name), what, name);
}

bool blank_looking(UChar32 c) {
  return c == 0x2028 || c == 0x2029 || c == 0x2800 || c == 0x115f || c == 0x1160 || c == 0x3164 ||
         c == 0xffa0 || u_charType(c) == U_SPACE_SEPARATOR;
}

void check_visible(const std::string& name) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
  const auto length = static_cast<std::int32_t>(name.size());
  bool after_space = true;  // a leading space counts as doubled
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    fuzz::check(c >= 0, "valid UTF-8", name);
    fuzz::check(!u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT),
                "nothing in a name draws as nothing", name);
    fuzz::check(c == ' ' || !blank_looking(c), "blank room is a plain space", name);
    fuzz::check(c != ' ' || !after_space, "one space at a time, none leading", name);
    after_space = c == ' ';
  }
  fuzz::check(!after_space, "no trailing space, no name of nothing but room", name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  const std::string name = shell::plain_file_name(text);
  check_plain(name, "a download's name is one plain, visible entry of its folder");
  fuzz::check(name.size() <= shell::kMaxFileNameBytes, "within the length limit", name);
  fuzz::check(shell::plain_file_name(name) == name, "a plain name stays as it is", name);
  check_visible(name);
  check_plain(shell::numbered_file_name(name, 9999), "a numbered copy is a plain name too");
  (void)shell::is_attachment(text);
  return 0;
}
