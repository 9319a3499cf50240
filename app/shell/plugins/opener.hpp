#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "shell/address_patterns.hpp"
#include "shell/json.hpp"
#include "shell/plugin.hpp"

namespace shell {

// Settles a command with the outcome of a launch through the default handler: null, or
// the launch's failure text.
void settle_opened(Responder& responder, const std::expected<void, std::string>& opened);

// Opens addresses with the system's default handler. Its page script hands clicks on
// external links (target "_blank", or Ctrl/Shift held) in the program's own pages to the page
// command "open_url", which only opens addresses that match the configured patterns.
class OpenerPlugin : public Plugin {
 public:
  std::string_view name() const override { return "opener"; }
  std::expected<void, std::string> initialize(const AppHandle& app) override;
  std::string page_script() const override;
  bool handle(std::string_view command, Invocation& invocation) override;

 private:
  Json own_pages_ = Json::array();  // the origins of the pages that may use the command
};

}  // namespace shell
