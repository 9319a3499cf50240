#include "desktop/opening.hpp"

#include "desktop/window.hpp"

namespace quorvel {

std::expected<shell::Json, std::string> open_quorvel(const shell::AppHandle& app,
                                                     std::string_view address) {
  if (auto opened = open_in_main_window(app, address); !opened)
    return std::unexpected(opened.error());
  return shell::Json(nullptr);
}

std::expected<shell::Json, std::string> open_external(const shell::AppHandle& app,
                                                      const std::string& address) {
  if (auto opened = app.open_with_default_handler(address); !opened)
    return std::unexpected(opened.error());
  return shell::Json(nullptr);
}

}  // namespace quorvel
