// What becomes a download, what a download is called and where it goes: tables of the
// engine's facts and the pages' suggested names against the choice the program makes.
#include "shell/download_policy.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace shell {
namespace {

// The rows fix how the disposition text is read: its first word must be exactly "attachment" once
// spaces and letter case are set aside. A substring search would wrongly catch
// "filename=attachment.zip", and a prefix test would catch "attachments". A type the engine cannot
// show is downloaded even when it is marked inline.
TEST(DownloadPolicy, ResponsesThatBecomeDownloads) {
  struct Case {
    const char* what;
    ResponseFacts response;
    ResponseChoice expected;
  };
  const Case cases[] = {
      {"attachment", {"attachment; filename=\"report.pdf\"", true}, ResponseChoice::download},
      {"attachment in capitals, spaced",
       {"  ATTACHMENT ;filename=a.csv", true},
       ResponseChoice::download},
      {"bare attachment", {"attachment", true}, ResponseChoice::download},
      {"type the engine cannot show", {"", false}, ResponseChoice::download},
      {"inline of an unknown type", {"inline", false}, ResponseChoice::download},
      {"PDF shown in the window", {"", true}, ResponseChoice::show},
      {"image marked inline", {"inline; filename=a.png", true}, ResponseChoice::show},
      {"a name alone is no attachment", {"filename=attachment.zip", true}, ResponseChoice::show},
      {"a type that only begins so", {"attachments", true}, ResponseChoice::show},
      {"a page's own document in the main frame", {"", true, true}, ResponseChoice::download},
      {"a page's own document in a frame", {"", true, false}, ResponseChoice::show},
  };
  for (const auto& c : cases) EXPECT_EQ(decide_response(c.response), c.expected) << c.what;
}

// The scheme has to stand at the very start and matches in either letter case. An https address
// whose path ends in "data:" is therefore not local, and neither is "blob:" with nothing after it.
TEST(DownloadPolicy, DataAndBlobAddressesAreAPagesOwnDocuments) {
  for (const char* own : {"data:text/csv,a", "DATA:,x", "blob:https://app.quorvel.test/1-2"})
    EXPECT_TRUE(is_local_document(own)) << own;
  for (const char* other : {"https://app.quorvel.test/data:", "data", "blob:", "about:blank", ""})
    EXPECT_FALSE(is_local_document(other)) << other;
}

TEST(DownloadPolicy, DownloadLinksOfEveryKindAreDownloads) {
  // The designated initialiser names just the field under test, so the rest of the argument keeps
  // its defaults.
  EXPECT_TRUE(is_download_action({.download_attribute = true}));
  EXPECT_FALSE(is_download_action({.download_attribute = false}));
}

TEST(DownloadPolicy, SuggestedNamesBecomePlainNames) {
  struct Case {
    std::string suggested;
    std::string expected;
  };
  // The expected names show the rules: the part after the last slash or backslash counts, leading
  // dots and trailing dots and spaces go, control characters vanish, and characters such as ? or *
  // become one underscore each. Bytes that are not valid UTF-8 also become one underscore each.
  // When nothing remains, as with "dir/", the name is "download". U+202E must go because it draws
  // the text after it backwards: "report", the mark and "fdp.exe" would look like "reportexe.pdf".
  const Case cases[] = {
      {"report.pdf", "report.pdf"},
      {"../x", "x"},
      {"../../.ssh/authorized_keys", "authorized_keys"},
      {"a/b", "b"},
      {"C:\\Users\\me\\evil.bat", "evil.bat"},
      {".bashrc", "bashrc"},
      {"...hidden.txt", "hidden.txt"},
      {".", "download"},
      {"..", "download"},
      {"", "download"},
      {"dir/", "download"},
      {"   ", "download"},
      {"name. ", "name"},
      {"line\nbreak\t.txt", "linebreak.txt"},
      {"bell\x07\x7f.txt", "bell.txt"},
      {"what?<>:\"|*.csv", "what_______.csv"},
      {"report\u202Efdp.exe", "reportfdp.exe"},
      {"Bericht \u00fcber M\u00e4rz.xlsx", "Bericht \u00fcber M\u00e4rz.xlsx"},
      {"bad\xff\xfe.txt", "bad__.txt"},
      {"\xc0\xaf.txt", "__.txt"},  // an overlong "/" is no slash
  };
  for (const auto& c : cases) EXPECT_EQ(plain_file_name(c.suggested), c.expected) << c.suggested;
}

// Names that would look blank, or whose real extension hides behind room that draws as
// nothing, show what they are: ignorable characters go, blank-looking runs are one space.
TEST(DownloadPolicy, BlankLookingCharactersNeitherHideANameNorItsExtension) {
  struct Case {
    const char* what;
    std::string suggested;
    std::string expected;
  };
  // Each round adds two wide blanks and a plain space, so 40 rounds give 120 blanks in 280 bytes,
  // enough to push a real extension out of sight.
  const std::string screenful_of_spaces = [] {
    std::string spaces;
    for (int i = 0; i < 40; ++i) spaces += "\u3000\u2003 ";
    return spaces;
  }();
  const Case cases[] = {
      {"braille blanks before an extension", "\u2800\u2800\u2800.sh", "sh"},
      {"braille blanks alone", "\u2800\u2800\u2800", "download"},
      {"Hangul filler alone", "\u3164", "download"},
      {"halfwidth Hangul filler alone", "\uffa0\uffa0.txt", "txt"},
      {"Hangul choseong and jungseong fillers", "a\u115f\u1160b.txt", "a b.txt"},
      {"Hangul filler between words", "pay\u3164\u3164slip.pdf", "pay slip.pdf"},
      {"ideographic spaces hide the real extension",
       "invoice.pdf" + screenful_of_spaces + ".desktop", "invoice.pdf .desktop"},
      {"line and paragraph separators", "a\u2028\u2029b.txt", "a b.txt"},
      {"no-break and narrow spaces", "a\u00a0\u202f\u205fb", "a b"},
      {"plain spaces in a run", "a    b.txt", "a b.txt"},
      {"leading ideographic space", "\u3000.bashrc", "bashrc"},
      {"trailing em spaces", "report.pdf\u2003\u2003", "report.pdf"},
      {"combining grapheme joiner", "a\u034f\u034f.txt", "a.txt"},
      {"soft hyphen and word joiner", "in\u00advo\u2060ice.pdf", "invoice.pdf"},
      {"Mongolian vowel separator", "x\u180e.sh", "x.sh"},
      {"variation selectors", "\ufe0f\ufe0e.txt", "txt"},
      {"tag characters", "\U000e0041\U000e0020name.txt", "name.txt"},
      {"ignorable between blanks is still one space", "a \u200d\u3000b", "a b"},
      {"a name only of ignorables", "\u034f\u00ad\u2060", "download"},
      {"visible letters of other scripts stay", "\ud55c\uae00 \u0645\u0644\u0641.txt",
       "\ud55c\uae00 \u0645\u0644\u0641.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_file_name(c.suggested), c.expected) << c.what;
}

TEST(DownloadPolicy, LongNamesKeepTheirExtension) {
  // The input is 307 bytes. Only the part from the last dot is kept as the extension, so ".tar" is
  // cut away with the rest of the stem and the name ends in "a.gz".
  std::string name = plain_file_name(std::string(300, 'a') + ".tar.gz");
  EXPECT_EQ(name.size(), kMaxFileNameBytes);
  EXPECT_TRUE(name.ends_with("a.gz")) << name;

  // Cut between characters, never inside one.
  std::string umlauts;
  // Each letter takes two bytes in UTF-8, so the name with ".pdf" is 304 bytes long.
  for (int i = 0; i < 150; ++i) umlauts += "\u00e4";
  std::string cut = plain_file_name(umlauts + ".pdf");
  // This is an upper bound rather than an equality, because stopping before a two-byte letter that
  // does not fit can leave a byte unused.
  EXPECT_LE(cut.size(), kMaxFileNameBytes);
  EXPECT_TRUE(cut.ends_with("\u00e4.pdf")) << cut;
  // Without the four bytes of ".pdf" the stem must be an even number of bytes; an odd one would
  // mean half a letter was left.
  EXPECT_EQ((cut.size() - 4) % 2, 0u);

  // An "extension" that is most of the name is cut like the rest.
  std::string dotted = plain_file_name("x." + std::string(300, 'b'));
  // Keeping all 301 bytes from the dot onwards would leave no room within the limit, so here the
  // end of the name is cut instead.
  EXPECT_EQ(dotted.size(), kMaxFileNameBytes);
  EXPECT_TRUE(dotted.starts_with("x.bbb"));
}

TEST(DownloadPolicy, CopiesAreNumberedBeforeTheExtension) {
  // Number 0 stands for the name itself, which lets a caller count up from 0 and try the plain
  // name first.
  EXPECT_EQ(numbered_file_name("report.pdf", 0), "report.pdf");
  EXPECT_EQ(numbered_file_name("report.pdf", 1), "report (1).pdf");
  EXPECT_EQ(numbered_file_name("report.pdf", 12), "report (12).pdf");
  EXPECT_EQ(numbered_file_name("README", 2), "README (2)");
  // The number goes before the last dot only, the same split that shortening uses for ".tar.gz".
  EXPECT_EQ(numbered_file_name("archive.tar.gz", 1), "archive.tar (1).gz");
}

TEST(DownloadPolicy, TheFolderIsTheUsersDownloadFolderNeverTheHome) {
  const std::filesystem::path home = "/home/ana";
  struct Case {
    // An empty optional means that no folder was reported, which is a different input from an
    // empty path, though both lead to the fallback.
    std::optional<std::filesystem::path> xdg;
    std::filesystem::path expected;
  };
  // The home folder has to be recognised in other spellings too, such as "/home/ana/./", or
  // downloads would land directly in it. Relative paths fall back because they would depend on the
  // current directory. The trailing slash in the second row matters: std::filesystem treats
  // "/data/downloads/" and "/data/downloads" as different paths, so the row passes only if the
  // slash is removed.
  const Case cases[] = {
      {"/home/ana/Téléchargements", "/home/ana/Téléchargements"},
      {"/data/downloads/", "/data/downloads"},
      {std::nullopt, "/home/ana/Downloads"},
      {"/home/ana", "/home/ana/Downloads"},  // GLib's answer when the dirs file names none
      {"/home/ana/", "/home/ana/Downloads"},
      {"/home/ana/./", "/home/ana/Downloads"},
      {"", "/home/ana/Downloads"},
      {"relative/dir", "/home/ana/Downloads"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(download_folder(c.xdg, home), c.expected) << c.xdg.value_or("(none)");
}

TEST(DownloadPolicy, SystemErrorsBecomeReasonsTheUserUnderstands) {
  EXPECT_EQ(failure_from_errno(EACCES), DownloadFailure::not_writable);
  EXPECT_EQ(failure_from_errno(EROFS), DownloadFailure::not_writable);
  EXPECT_EQ(failure_from_errno(ENOSPC), DownloadFailure::disk_full);
  // A used-up quota is reported like a full disk, since to the user both mean there is no room
  // left. An error without a reason of its own, such as EIO, becomes other.
  EXPECT_EQ(failure_from_errno(EDQUOT), DownloadFailure::disk_full);
  EXPECT_EQ(failure_from_errno(EIO), DownloadFailure::other);
  EXPECT_EQ(failure_text(DownloadFailure::not_writable), "Download folder not writable");
  EXPECT_EQ(failure_text(DownloadFailure::disk_full), "Disk full");
  EXPECT_EQ(failure_text(DownloadFailure::connection_lost), "Connection lost");
}

}  // namespace
}  // namespace shell
