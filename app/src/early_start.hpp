#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands.hpp"
#include "plugins/single_instance.hpp"
#include "service/api_prefetch.hpp"
#include "service/update_prefetch.hpp"

namespace quorvel {

// Whether the page ends its start on this update answer: it stops only for an update that
// is available and mandatory (as its script counts truth) with a non-empty text `url`. A
// failed check lets the start go on.
bool update_stops_start(const UpdatePrefetch::Result& answer);

// The `args` of the page's api_fetch that opens the web app with a saved session's token.
shell::Json webview_args(std::string_view api_url, std::string_view token);

// Given the early update check's answer, does what the page will do next: unless the update
// stops the start, with the saved session's token (saved_token, read as the program started)
// begins the call that opens the web app. Returns that call's work, for the caller's worker;
// nothing when the page will not make it.
std::function<void()> begin_webview_after(const UpdatePrefetch::Result& update,
                                          const std::optional<std::string>& token,
                                          std::string_view api_url, ApiPrefetch& webview,
                                          http::Settings settings);

// Begins the update check with these arguments on the application's pool and, with its
// answer, the call that opens the web app (with the same API address and the saved `token`)
// when the page will make it. Both give up, as the page's calls do, when the application
// ends. A session the page saves or clears before then drops that call (ApiPrefetch::drop).
void start_early_calls(const shell::AppHandle& app, const EarlyCalls& early, UpdateArguments update,
                       std::optional<std::string> token, http::Settings settings);

// A link opened in the main window before the page asked for the web app replaces the
// sign-in page, which then asks for nothing: the early web-view call, unless under way
// already, is never begun. (A start by a link on macOS arrives this way, once the loop runs.)
void forgo_webview_on_links(const shell::AppHandle& app, std::shared_ptr<ApiPrefetch> webview);

// The later starts' callback, which does the same for a later start that opens a place.
shell::SingleInstancePlugin::Callback forgo_webview_on_second_start(
    std::shared_ptr<ApiPrefetch> webview, shell::SingleInstancePlugin::Callback on_start);

}  // namespace quorvel
