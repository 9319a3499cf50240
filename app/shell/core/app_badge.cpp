#include "shell/app_badge.hpp"

#include <charconv>

#include "shell/json.hpp"

namespace shell {

namespace {

// As a browser's: a count must be a whole number from 0 up (a fraction is rounded down, as
// WebIDL's [EnforceRange] unsigned long long takes it); anything else rejects with a
// TypeError and changes nothing. No argument: a badge without a number.
constexpr const char* kPageScript = R"js((() => {
  if (location.origin !== ORIGIN || window.top !== window) return;
  const send = (text) => document.dispatchEvent(new CustomEvent("quorvel-badge", { detail: text }));
  const setAppBadge = function setAppBadge(contents) {
    if (contents === undefined) {
      send("flag");
      return Promise.resolve();
    }
    const count = Number(contents);
    if (!Number.isFinite(count) || count < 0 || count > Number.MAX_SAFE_INTEGER)
      return Promise.reject(new TypeError("The badge must be a whole number from 0 up"));
    send(String(Math.floor(count)));
    return Promise.resolve();
  };
  const clearAppBadge = function clearAppBadge() {
    send("0");
    return Promise.resolve();
  };
  Object.defineProperty(Navigator.prototype, "setAppBadge", { value: setAppBadge, configurable: true, writable: true });
  Object.defineProperty(Navigator.prototype, "clearAppBadge", { value: clearAppBadge, configurable: true, writable: true });
})();
)js";

constexpr const char* kRelayScript = R"js((() => {
  const channel = window.webkit.messageHandlers.quorvelBadge;
  document.addEventListener("quorvel-badge", (event) => {
    const text = event.detail;
    if (typeof text === "string" && text.length <= 20) channel.postMessage(text);
  });
})();
)js";

}  // namespace

BadgeScripts badge_scripts(std::string_view web_app_origin) {
  std::string page = kPageScript;
  const std::string origin = Json(std::string(web_app_origin)).dump();
  page.replace(page.find("ORIGIN"), 6, origin);
  return {std::move(page), kRelayScript};
}

std::optional<BadgeChange> read_badge_message(std::string_view text) {
  if (text == "flag") return BadgeChange{};
  if (text.empty() || text.size() > 16) return std::nullopt;
  std::int64_t count = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (error != std::errc() || end != text.data() + text.size() || count < 0) return std::nullopt;
  if (text.size() > 1 && text.front() == '0') return std::nullopt;
  if (count == 0) return BadgeChange{};
  return BadgeChange{count};
}

}  // namespace shell
