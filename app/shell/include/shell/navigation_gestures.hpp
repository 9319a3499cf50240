#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <utility>

namespace shell {

// Whether the user's own gesture started the navigation that led to an address, for an
// engine that tells a download only its address. The latest navigation to an address
// decides, so a page's script cannot borrow an earlier click on the same link; an address no
// navigation was seen for counts as the page's own. Only the last few are kept: a download
// follows its navigation at once. Main thread only.
class NavigationGestures {
 public:
  static constexpr std::size_t kKept = 32;

  void seen(std::string url, bool user_gesture);
  bool by_user(const std::string& url) const;

 private:
  std::deque<std::pair<std::string, bool>> seen_;  // oldest first
};

}  // namespace shell
