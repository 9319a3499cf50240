#include "desktop/opening.hpp"

#include "desktop/window.hpp"
#include "plugins/opener.hpp"

namespace quorvel {

std::expected<shell::Json, std::string> open_quorvel(const shell::AppHandle& app,
                                                     std::string_view address) {
  if (auto opened = open_in_main_window(app, address); !opened)
    return std::unexpected(opened.error());
  return shell::Json(nullptr);
}

void open_external(const shell::AppHandle& app, std::string address, shell::Responder responder) {
  app.open_with_default_handler(std::move(address),
                                [responder = std::move(responder)](auto opened) mutable {
                                  shell::settle_opened(responder, opened);
                                });
}

}  // namespace quorvel
