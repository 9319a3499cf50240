#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/bar.hpp"

namespace shell::gtk {

// The application GIO names for a scheme (the default handler of x-scheme-handler/<scheme>),
// by its display name.
std::optional<std::string> scheme_application(const std::string& scheme);

// A link to another application that the user followed: offered in the window's bar as
// "Open this link with <application>?" and handed to it on "Open Link"; "No application can
// open this link" when none is installed. One offer at a time: a newer link replaces it.
class SchemeLinkOffer {
 public:
  SchemeLinkOffer(WindowBar& bar, std::vector<std::string> own_schemes,
                  std::function<void(const std::string&)> open);
  // False when the address is not one to offer (web, local or the program's own schemes).
  bool offer(const std::string& address);

 private:
  WindowBar& bar_;
  std::vector<std::string> own_schemes_;
  std::function<void(const std::string&)> open_;
};

// The bar's key of the offer: apart from every other question's.
inline constexpr std::uint64_t kSchemeLinkPromptKey = (std::uint64_t{1} << 48) - 2;

}  // namespace shell::gtk
