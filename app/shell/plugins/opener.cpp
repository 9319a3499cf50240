#include "plugins/opener.hpp"

#include "shell/arguments.hpp"
#include "shell/config.hpp"
#include "shell/page_script.hpp"
#include "url/url.hpp"

namespace shell {

namespace {

// Runs after the page's own handlers (bubbling, on window), so a click the page already
// cancelled is left alone. Only the program's own pages may use the opener's command; in any
// other page (the web app) the click is left to the web view, whose new-window and navigation
// policy sends it to the default handler: cancelled there, it would be a dead link.
constexpr std::string_view kLinkClickScript = R"js((() => {
  const own = __OWN_PAGES__;
  if (!own.includes(location.protocol + "//" + location.host)) return;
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

std::expected<void, std::string> OpenerPlugin::initialize(const AppHandle& app) {
  const auto& config = app.config();
  own_pages_ = Json::array({config.packaged_origin.origin()});
  if (!config.dev_page_origin.empty()) own_pages_.push_back(config.dev_page_origin);
  return {};
}

std::string OpenerPlugin::page_script() const {
  std::string script(kLinkClickScript);
  std::size_t from = 0;
  put_in_place(script, from, "__OWN_PAGES__", script_value(own_pages_));
  return script;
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
