#include "tray_gtk.hpp"

#include "shell/app_handle.hpp"

namespace shell {

std::expected<void, std::string> create_tray_gtk(TraySpec spec, const AppHandle& app) {
  (void)spec;
  (void)app;
  return std::unexpected("tray not available yet");
}

}  // namespace shell
