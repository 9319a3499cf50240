#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bar.hpp"
#include "shell/navigation_policy.hpp"

namespace shell {

// A link to another application (zoommtg:, msteams:, webcal:, slack:...) that the user
// followed in a page: whether to offer it to the application the system names for its
// scheme, and the words of the offer.
struct SchemeLink {
  enum class Verdict {
    not_a_scheme_link,  // web, mailto: or tel:: the window's own rules and the opener decide
    never,              // a scheme nothing outside may be handed (file:, javascript:...)
    no_application,     // nothing on this system opens it: said in the bar, nothing opened
    ask,                // "Open this link with <application>?"
  };
  Verdict verdict = Verdict::never;
  std::string application;  // the system's name for it, when asked
  std::string text;         // the bar's line
  bool operator==(const SchemeLink&) const = default;
};

inline constexpr std::string_view kOpenLinkLabel = "Open Link";
inline constexpr std::string_view kCancelLabel = "Cancel";
inline constexpr std::string_view kNoApplicationText = "No application can open this link";

// The system's application for a scheme (lower case), by its display name, or nothing.
using SchemeApplication = std::function<std::optional<std::string>(const std::string& scheme)>;

// The scheme of an absolute address, lower-cased, or nothing when it has none.
std::optional<std::string> address_scheme(std::string_view address);

// `own_schemes`: the program's own (its deep-link scheme, its packaged page's), which must
// never leave it for another program claiming them.
SchemeLink scheme_link(std::string_view address, const std::vector<std::string>& own_schemes,
                       const SchemeApplication& application_for);

// Whether a navigation the window refused is a link to another application worth offering:
// only one the user set going (a click, a key), never a script's, a timer's or a server's
// redirect, and never a frame's own navigation.
bool offers_scheme_link(const NavigationRequest& request, const NavigationDecision& decision);

// A link to another application that the user followed, offered in the window's bar as
// "Open this link with <application>?" and handed to `open` on "Open Link"; "No application
// can open this link" when none is installed. One offer at a time: a newer link replaces it.
class SchemeLinkOffer {
 public:
  SchemeLinkOffer(WindowBar& bar, std::vector<std::string> own_schemes,
                  SchemeApplication application_for, std::function<void(const std::string&)> open);
  // What was offered; nothing when the address is not one to offer (web, local or the
  // program's own schemes).
  std::optional<SchemeLink> offer(const std::string& address);

 private:
  WindowBar& bar_;
  std::vector<std::string> own_schemes_;
  SchemeApplication application_for_;
  std::function<void(const std::string&)> open_;
};

// The bar's key of the offer: apart from every other question's.
inline constexpr std::uint64_t kSchemeLinkPromptKey = (std::uint64_t{1} << 48) - 2;

}  // namespace shell
