#include "default_handler.hpp"

#include <future>
#include <memory>

#include "assumed_appkit.h"
#include "ns_text.hpp"

namespace shell::cocoa {

// The address is handed over as a URL, never as a command line, so no text can be taken
// for an option of a launcher.
void open_default(const std::string& address, Opened done) {
  NSURL* url = [NSURL URLWithString:ns_text(address)];
  if (url == nil) {
    done(std::unexpected("not a URL the system can open: " + address));
    return;
  }
  NSWorkspaceOpenConfiguration* configuration = [NSWorkspaceOpenConfiguration configuration];
  [[NSWorkspace sharedWorkspace] openURL:url
                           configuration:configuration
                       completionHandler:^(NSRunningApplication* app, NSError* error) {
                         (void)app;
                         if (error != nil)
                           done(std::unexpected(std_text(error.localizedDescription)));
                         else
                           done({});
                       }];
}

std::expected<void, std::string> open_default_and_wait(const std::string& address,
                                                       std::chrono::milliseconds limit) {
  auto answer = std::make_shared<std::promise<std::expected<void, std::string>>>();
  auto result = answer->get_future();
  open_default(address, [answer](std::expected<void, std::string> opened) {
    answer->set_value(std::move(opened));
  });
  if (result.wait_for(limit) != std::future_status::ready)
    return std::unexpected("the default handler did not start in time");
  return result.get();
}

}  // namespace shell::cocoa
