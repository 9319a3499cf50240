/*
 * Keeps, for a limited number of recent addresses, whether the latest navigation to each had a
 * user gesture. An address seen again moves to the newest place, and one not held counts as not
 * the user's.
 */
#include "shell/navigation_gestures.hpp"

#include <algorithm>

namespace shell {

void NavigationGestures::seen(std::string url, bool user_gesture) {
  std::erase_if(seen_, [&url](const auto& entry) { return entry.first == url; });
  seen_.emplace_back(std::move(url), user_gesture);
  if (seen_.size() > kKept) seen_.pop_front();
}

bool NavigationGestures::by_user(const std::string& url) const {
  auto found = std::find_if(seen_.begin(), seen_.end(),
                            [&url](const auto& entry) { return entry.first == url; });
  return found != seen_.end() && found->second;
}

}  // namespace shell
