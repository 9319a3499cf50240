#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace shell::gtk {

// Whether this build may be driven by WebDriver at all.
bool automation_supported();

// Lets WebKitWebDriver drive the context: each session learns the application's name and
// version and is handed the main web view (from main_view) when it asks for a new one.
void allow_automation(WebKitWebContext* context, std::string name, std::string version,
                      std::function<WebKitWebView*()> main_view);

}  // namespace shell::gtk
