#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// The web app's count on the program's icon: navigator.setAppBadge(n) and clearAppBadge(), for
// engines that do not offer them. A page-world script, in the main frame of the web app's
// origin only, hands each change as a short text to a relay in a script world of the
// program's own, the only script that can post to the handler below; frames inside the page
// have neither. The path carries the count and nothing else.
inline constexpr const char* kBadgeWorld = "quorvel-badge";
inline constexpr const char* kBadgeHandler = "quorvelBadge";

struct BadgeScripts {
  std::string page;   // the page's world, main frame, at the document's start
  std::string relay;  // kBadgeWorld, main frame, at the document's start
};

// `web_app_origin`: where the page script offers the calls; elsewhere it does nothing.
BadgeScripts badge_scripts(std::string_view web_app_origin);

// What a relayed text asks for: a count to show, or nothing shown (0, a cleared badge, or a
// badge without a number, which a launcher's count cannot show). Anything else: not a
// badge message, ignored.
struct BadgeChange {
  std::optional<std::int64_t> count;
  bool operator==(const BadgeChange&) const = default;
};
std::optional<BadgeChange> read_badge_message(std::string_view text);

}  // namespace shell
