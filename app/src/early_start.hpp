#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "commands.hpp"
#include "service/api_prefetch.hpp"
#include "service/update_prefetch.hpp"
#include "session/session.hpp"

namespace quorvel {

// Whether the page ends its start on this update answer: it stops only for an update that
// is available and mandatory (as its script counts truth) with a non-empty text `url`. A
// failed check lets the start go on.
bool update_stops_start(const UpdatePrefetch::Result& answer);

// The `args` of the page's api_fetch that opens the web app with a saved session's token.
shell::Json webview_args(std::string_view api_url, std::string_view token);

// Given the early update check's answer, does what the page will do next: unless the update
// stops the start, reads the saved session as get_session does, and with a token in it
// begins the call that opens the web app. Returns that call's work, for the caller's worker;
// nothing when the page will not make it.
std::function<void()> begin_webview_after(const UpdatePrefetch::Result& update,
                                          const DataDir& data_dir, std::string_view api_url,
                                          ApiPrefetch& webview, http::Settings settings);

// Begins the update check with these arguments on the application's pool and, with its
// answer, the call that opens the web app (with the same API address) when the page will
// make it. Both give up, as the page's calls do, when the application ends.
void start_early_calls(const shell::AppHandle& app, const EarlyCalls& early, UpdateArguments update,
                       http::Settings settings);

}  // namespace quorvel
