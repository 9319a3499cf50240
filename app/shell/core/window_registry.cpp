/*
 * Owns the program's windows by label and passes requests on to them. Requests for an unknown
 * label come back as an error, while add refuses a label already in use. A window leaves through
 * remove, which also tells whether its going completes a quit begun by ask_all_to_close.
 */
#include "shell/window_registry.hpp"

#include <vector>

namespace shell {

namespace {

std::unexpected<std::string> not_found() {
  return std::unexpected(std::string("window not found"));
}

}  // namespace

PlatformWindow* WindowRegistry::find(std::string_view label) const {
  auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

std::expected<void, std::string> WindowRegistry::show(std::string_view label) {
  PlatformWindow* window = find(label);
  if (window == nullptr) return not_found();
  window->show();
  return {};
}

std::expected<void, std::string> WindowRegistry::focus(std::string_view label) {
  PlatformWindow* window = find(label);
  if (window == nullptr) return not_found();
  window->focus();
  return {};
}

std::expected<void, std::string> WindowRegistry::navigate(std::string_view label,
                                                          const std::string& url, AddressUse use) {
  PlatformWindow* window = find(label);
  if (window == nullptr) return not_found();
  return window->controller().navigate(url, use);
}

std::expected<void, std::string> WindowRegistry::add(const std::string& label,
                                                     const std::function<Made()>& make) {
  if (find(label) != nullptr)
    return std::unexpected("a window labelled " + label + " already exists");
  // Runs only once the label is known to be free, so a duplicate creates no window; a failure here
  // leaves the registry as it was.
  auto made = make();
  if (!made) return std::unexpected(made.error());
  windows_.emplace(label, std::move(*made));
  return {};
}

WindowRegistry::Removed WindowRegistry::remove(std::string_view label) {
  auto found = windows_.find(label);
  if (found == windows_.end()) return {};
  // Ownership moves out before the entry is erased, so the window lives on until the caller lets
  // go of the result.
  Removed removed{std::move(found->second)};
  windows_.erase(found);
  // Counted after the erase: of two windows closing for a quit, the first removed gives false and
  // the second true.
  removed.ends_quit = removed.window->controller().closing_for_quit() && windows_.empty();
  return removed;
}

void WindowRegistry::ask_all_to_close() {
  // The labels are copied because a close request may remove a window and so invalidate an
  // iterator over the map; looking each one up again skips those already gone.
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) labels.push_back(label);
  for (const auto& label : labels) {
    if (PlatformWindow* window = find(label)) window->controller().request_close(true);
  }
}

PlatformWindow* WindowRegistry::find_if(const std::function<bool(PlatformWindow&)>& wanted) const {
  for (const auto& [label, window] : windows_) {
    if (wanted(*window)) return window.get();
  }
  return nullptr;
}

}  // namespace shell
