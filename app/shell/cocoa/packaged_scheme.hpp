// Serves the packaged page to the web views under the packaged scheme.
#pragma once

#import <WebKit/WKWebViewConfiguration.h>

#include <expected>
#include <string>

#include "objc_ptr.hpp"
#include "shell/runtime.hpp"

@class QVPackagedScheme;

namespace shell::cocoa {

// The handler answers every request from the host's resource table; the host must outlive
// it. Fails when WebKit keeps the scheme for itself (http, file and the like).
std::expected<ObjcPtr<QVPackagedScheme*>, std::string> make_packaged_scheme(RuntimeHost& host);

// Registers the handler for the packaged scheme in a new web view's configuration.
void use_packaged_scheme(WKWebViewConfiguration* configuration, QVPackagedScheme* handler,
                         const std::string& scheme);

}  // namespace shell::cocoa
