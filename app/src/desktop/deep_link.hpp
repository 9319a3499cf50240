#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/deep_link.hpp"
#include "shell/app_handle.hpp"

namespace quorvel {

// Event the deep-link service emits with a JSON array of the links the system handed over.
inline constexpr std::string_view kNewDeepLinksEvent = shell::kNewUrlEvent;

// Maps a deep link or a start argument to an address under origin, or to nothing.
std::optional<std::string> resolve_deep_link(std::string_view text, std::string_view origin);

// Where a new-deep-links payload takes the main window: its first link's address, or
// nothing when the payload is not a list of links or that link names no place.
std::optional<std::string> deep_links_target(const std::string& payload, std::string_view origin);

// Where the links among a first start's arguments take the main window once the program is
// ready (the deep-link plug-in announces them then); nothing when the window stays on the
// sign-in page.
std::optional<std::string> start_link_target(const std::vector<std::string>& arguments,
                                             std::string_view origin);

// Opens the first link of a new-deep-links payload in the main window.
void on_new_deep_links(const shell::AppHandle& app, const std::string& origin,
                       const std::string& payload);

// Where a later start's arguments take the main window: its first argument that resolves to
// an address; nothing when the window is only brought forward.
std::optional<std::string> second_start_target(const std::vector<std::string>& arguments);

// A later start of the program: brings the window forward and opens its first argument
// that resolves to an address.
void on_second_start(const shell::AppHandle& app, const std::vector<std::string>& arguments,
                     const std::string& working_directory);

}  // namespace quorvel
