#include "default_handler.hpp"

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

}  // namespace shell::cocoa
