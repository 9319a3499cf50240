// The session file as it may be found on disk, and the writer against the reader: any
// text the loader accepts reads back the same after a save, and every session a user can
// sign in with (valid UTF-8 token and e-mail) reads back exactly as it was saved.
#include "fuzz_check.hpp"
#include "session/session.hpp"
#include "text/text.hpp"

namespace {

void check_saved_reads_back(const quorvel::SessionFile& session) {
  const std::string text = quorvel::session_file_text(session);
  fuzz::check(quorvel::is_valid_utf8(text), "a saved session is UTF-8", text);
  auto read = quorvel::parse_session_file(text);
  if (!read) fuzz::fail("a saved session reads back", text + "\n  " + read.error());
  fuzz::check(*read == session, "a saved session reads back unchanged", text);
}

}  // namespace

// The input is the file's text; split at its first NUL byte it is also a token and an e-mail.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::text_of(data, size);
  // What the loader does with the file's bytes.
  if (quorvel::is_valid_utf8(text)) {
    if (auto session = quorvel::parse_session_file(text)) check_saved_reads_back(*session);
  }
  auto [token, email] = fuzz::split_at_nul(text);
  if (quorvel::is_valid_utf8(token) && quorvel::is_valid_utf8(email)) {
    check_saved_reads_back({std::string(token), std::string(email)});
    check_saved_reads_back(quorvel::normalise_session(token, email));
  }
  return 0;
}
