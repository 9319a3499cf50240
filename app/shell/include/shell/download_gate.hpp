#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shell/bar.hpp"

namespace shell {

// Downloads a page starts without the user's action, counted per page load (its frames'
// downloads count for the page): the first goes through; a second asks in the bar, naming
// the site, "<origin> wants to download several files" with "Allow" and "Block", and the
// answer holds for the rest of that page load. Downloads the user's own click started never
// ask and are not counted. A download asked about waits, held, for the answer; a new page
// load, or the window going, refuses what is still held. Main thread only; the bar outlives
// the gate.
class DownloadGate {
 public:
  // Whether a held download goes on. Called exactly once, maybe before `started` returns.
  using Answer = std::function<void(bool go)>;

  // The bar's key for the question; distinct from the window's other questions.
  static constexpr std::uint64_t kQuestionKey = 0x646f776e6c6f6164;  // "download"
  enum class Choice { allow = 1, block = 2 };

  // `note`: told the question when it is asked and the answer given, for the debug output.
  explicit DownloadGate(WindowBar& bar, std::function<void(const std::string&)> note = {})
      : bar_(bar), note_(std::move(note)) {}
  ~DownloadGate();
  DownloadGate(const DownloadGate&) = delete;
  DownloadGate& operator=(const DownloadGate&) = delete;

  // The main frame started a new page load from `origin` (scheme://host[:port]).
  void page_load(std::string origin);
  // A download starts; `by_user`: the user's own click or key set it going.
  void started(bool by_user, Answer answer);

 private:
  enum class Said { nothing, allow, block };
  void answered(Said said);

  WindowBar& bar_;
  std::function<void(const std::string&)> note_;
  std::string origin_;
  int unasked_ = 0;  // downloads without the user's action this page load
  Said said_ = Said::nothing;
  std::vector<Answer> held_;
};

}  // namespace shell
