#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// What the engine knows about a response it is about to show.
struct ResponseFacts {
  std::string content_disposition;  // the header's value, empty when there is none
  bool engine_can_show = true;      // the engine has a viewer for the response's type
  // A data: or blob: document would become the window's page. What a page makes itself is
  // saved, never shown in place of the web app: without an address bar nothing would tell
  // such a document (a look-alike sign-in page) from the service's own.
  bool local_document_in_main_frame = false;
};

enum class ResponseChoice { show, download };

// A response the page marks as an attachment, or one of a type the engine cannot show,
// becomes a download; anything the engine can show (a page, a PDF, an image) stays in the
// window.
ResponseChoice decide_response(const ResponseFacts& response);

// What the engine knows about a navigation a page asked for.
struct NavigationFacts {
  bool download_attribute = false;  // a link with `download`, whatever its scheme (blob:, data:)
};

// A link with a `download` attribute saves what it points at instead of opening it. The
// backend whose engine asks (WKNavigationAction.shouldPerformDownload) answers with its
// download policy; WebKitGTK turns such links into downloads by itself.
bool is_download_action(const NavigationFacts& action);

// A data: or blob: address: a document a page made itself, with no server behind it.
bool is_local_document(std::string_view address);

// True when a Content-Disposition value's type is "attachment" (case-insensitive).
bool is_attachment(std::string_view content_disposition);

// The most bytes a downloaded file's name may have; a numbered copy " (999)" and the
// temporary file's marks still fit in the 255 bytes file systems allow.
inline constexpr std::size_t kMaxFileNameBytes = 200;
// The name of a download that brings none that can be used.
inline constexpr std::string_view kFallbackFileName = "download";

// The name the page or the response suggested, reduced to a plain file name of the download
// folder: only what follows the last slash or backslash, no control characters or characters
// that other systems reserve (replaced by "_"), nothing that draws as nothing (Unicode's
// default-ignorable code points), every run of blank-looking characters (spaces of any
// width, line and paragraph separators, the braille blank, Hangul fillers) one plain space,
// no leading dots or spaces (nothing hidden, nothing like ".bashrc"), no trailing dots or
// spaces, valid UTF-8, at most kMaxFileNameBytes with the extension kept;
// kFallbackFileName when nothing is left.
std::string plain_file_name(std::string_view suggested);

// "name (n).ext" for the n-th copy of a name; the name itself for 0. The extension is what
// follows the last dot ("archive.tar (1).gz" is how other browsers number it too).
std::string numbered_file_name(std::string_view name, int n);

// Where downloads go. `xdg_download_dir`: the user's download folder as GLib names it
// (g_get_user_special_dir), or nothing. GLib answers with the home folder itself when the
// user's dirs file names none, and the home is never used as such a folder: ~/Downloads.
std::filesystem::path download_folder(const std::optional<std::filesystem::path>& xdg_download_dir,
                                      const std::filesystem::path& home);

// Why a download did not arrive, as the window says it.
enum class DownloadFailure { not_writable, disk_full, connection_lost, other };

std::string_view failure_text(DownloadFailure failure);

// The failure that a system error number (errno) of writing the file means.
DownloadFailure failure_from_errno(int error_number);

}  // namespace shell
