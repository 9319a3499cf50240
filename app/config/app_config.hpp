#pragma once

#include <array>
#include <string_view>

#include "build_settings.hpp"
#include "shell/config.hpp"

// Everything about the application that is not code, fixed when the program is built.
namespace quorvel::config {

inline constexpr std::string_view kProductName = "Quorvel";
inline constexpr std::string_view kVersion = "0.1.0";
inline constexpr std::string_view kIdentifier = "app.quorvel.desktop";
inline constexpr std::string_view kDescription = "Quorvel desktop app";
inline constexpr std::string_view kExecutable = "quorvel-desktop";
inline constexpr std::string_view kDeepLinkScheme = "quorvel";
inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kWindowTitle = "Quorvel";

// The origin of the service's web app, without a trailing "/", and its desktop API.
inline constexpr std::string_view kAppUrl = QUORVEL_BUILD_APP_URL;
inline constexpr std::string_view kApiUrl = QUORVEL_BUILD_API_URL;

// Empty, except in a build configured for working on the page (`make dev`): the origin of
// Vite's development server, which the main window then shows and lets use the bridge.
inline constexpr std::string_view kDevPageUrl = QUORVEL_BUILD_DEV_PAGE_URL;

// The key of the build's target, which the update service uses to pick the download.
#if defined(__APPLE__) && defined(__aarch64__)
inline constexpr std::string_view kPlatform = "darwin-aarch64";
#elif defined(__APPLE__) && defined(__x86_64__)
inline constexpr std::string_view kPlatform = "darwin-x86_64";
#elif defined(__linux__) && defined(__x86_64__)
inline constexpr std::string_view kPlatform = "linux-x86_64";
#elif defined(__linux__) && defined(__aarch64__)
inline constexpr std::string_view kPlatform = "linux-aarch64";
#else
#error "no platform key for this target"
#endif

inline constexpr shell::Size kWindowSize{1280, 840};
inline constexpr shell::Size kWindowMinSize{900, 600};

// Scheme and host under which the packaged page is served.
inline constexpr std::string_view kPackagedScheme = "quorvel-page";
inline constexpr std::string_view kPackagedHost = "localhost";

// The bundle's icon list, in order.
inline constexpr std::array<std::string_view, 5> kIcons = {"icons/32x32.png", "icons/128x128.png",
                                                           "icons/128x128@2x.png",
                                                           "icons/icon.icns", "icons/icon.ico"};

// Addresses the packaged page may hand to the opener.
inline constexpr std::array<std::string_view, 4> kOpenerPatterns = {"mailto:*", "tel:*", "http://*",
                                                                    "https://*"};

// The configured window `main` on the packaged page.
shell::WindowSpec main_window();

// The 32 x 32 RGBA default window icon (also the tray image), with the same picture at 128
// and 256 pixels for screens that scale.
shell::Icon default_window_icon();

// The shell configuration; the caller adds how packaged content is served.
shell::Config shell_config();

}  // namespace quorvel::config
