#include "desktop/opening.hpp"

#include "desktop/window.hpp"
#include "plugins/opener.hpp"
#include "url/url.hpp"

namespace quorvel {

std::expected<shell::Json, std::string> open_quorvel(const shell::AppHandle& app,
                                                     std::string_view address) {
  // The service's web-view address is a ticket for one visit: the window asks for a fresh
  // one rather than loading it again.
  if (auto opened = open_in_main_window(app, address, shell::AddressUse::once); !opened)
    return std::unexpected(opened.error());
  return shell::Json(nullptr);
}

void open_external(const shell::AppHandle& app, std::string_view address,
                   shell::Responder responder) {
  // The address is the update service's answer, after whatever redirects. The default handler
  // starts the program registered for the scheme (file:, smb:, ssh:, another program's own
  // scheme), so only web addresses go out, and in the parser's form, the one checked here.
  auto parsed = url::parse(address);
  if (!parsed) {
    responder.reject(parsed.error());
    return;
  }
  if (parsed->scheme() != "http" && parsed->scheme() != "https") {
    responder.reject(std::string(kOnlyWebAddressesOpenOutside));
    return;
  }
  app.open_with_default_handler(parsed->href(),
                                [responder = std::move(responder)](auto opened) mutable {
                                  shell::settle_opened(responder, opened);
                                });
}

}  // namespace quorvel
