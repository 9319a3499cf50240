/*
 * Lets the page open addresses outside the application, subject to the configured patterns. The
 * injected script turns a suitable link click into an open_url call; handle parses the address,
 * checks it with opener_allows and starts the launch, whose callback answers the page through
 * settle_opened. The script's protocol list only selects clicks; the decision to open is made in
 * handle, which other page code can call directly.
 */
#include "plugins/opener.hpp"

#include "shell/arguments.hpp"
#include "shell/config.hpp"
#include "url/url.hpp"

namespace shell {

namespace {

// Runs after the page's own handlers (bubbling, on window), so a click the page already
// cancelled is left alone.
constexpr const char* kLinkClickScript = R"js((() => {
  const external = ["http:", "https:", "mailto:", "tel:"];
  const text = (value) => (typeof value === "string" ? value : value && value.baseVal) || "";
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event
      .composedPath()
      .find((node) => typeof node.tagName === "string" && node.tagName.toUpperCase() === "A");
    if (!link) return;
    const href = text(link.href);
    if (!href) return;
    if (text(link.target) !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let address;
    try {
      address = new URL(href, document.baseURI);
    } catch {
      return;
    }
    if (!external.includes(address.protocol)) return;
    event.preventDefault();
    window.quorvelShell.invoke("plugin:opener|open_url", { url: address.href }).catch(() => {});
  });
})();
)js";

}  // namespace

void settle_opened(Responder& responder, const std::expected<void, std::string>& opened) {
  if (opened) {
    responder.resolve(Json(nullptr));
  } else {
    responder.reject(opened.error());
  }
}

// A pattern without a final star must equal the whole address: "tel:1" allows just that, while
// "tel:*" also allows "tel:123". A lone "*" leaves an empty prefix and allows everything; an empty
// list allows nothing.
bool opener_allows(std::string_view address, const std::vector<std::string>& patterns) {
  for (const auto& pattern : patterns) {
    std::string_view prefix = pattern;
    if (!prefix.ends_with('*')) {
      if (address == prefix) return true;
      continue;
    }
    prefix.remove_suffix(1);
    if (address.starts_with(prefix)) return true;
  }
  return false;
}

std::string OpenerPlugin::page_script() const {
  return kLinkClickScript;
}

bool OpenerPlugin::handle(std::string_view command, Invocation& invocation) {
  // False leaves the command unanswered here; past this point the result is true even for a
  // refusal, because the responder settles it.
  if (command != "open_url") return false;
  auto address = string_argument(command, invocation.payload, "url");
  if (!address) {
    invocation.responder.reject(address.error());
    return true;
  }
  // Matched in the parser's normal form, so "HTTPS://x" and " https://x" are judged as the
  // address the handler will really receive.
  auto parsed = url::parse(*address);
  const auto& patterns = invocation.app.config().opener_patterns;
  if (!parsed || !opener_allows(parsed->href(), patterns)) {
    invocation.responder.reject("Not allowed to open url " + *address);
    return true;
  }
  // Passes on the same normal form that was checked, not the caller's text. The responder moves
  // into the callback, so invocation must not settle it afterwards.
  invocation.app.open_with_default_handler(
      parsed->href(), [responder = std::move(invocation.responder)](auto opened) mutable {
        settle_opened(responder, opened);
      });
  return true;
}

}  // namespace shell
