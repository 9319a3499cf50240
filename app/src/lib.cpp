#include "lib.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app_config.hpp"
#include "commands.hpp"
#include "desktop/deep_link.hpp"
#include "desktop/tray.hpp"
#include "desktop/window.hpp"
#include "early_start.hpp"
#include "page/packaged.hpp"
#include "plugins/deep_link.hpp"
#include "plugins/opener.hpp"
#include "plugins/single_instance.hpp"
#include "service/update_prefetch.hpp"
#include "session/session.hpp"
#include "shell/builder.hpp"
#include "shell/paths.hpp"
#include "shell/start_trace.hpp"

namespace quorvel {

std::expected<void, std::string> setup(const shell::AppHandle& app) {
  // The session directory is made private and cleared of interrupted saves on the file
  // worker: before any session command of the page, without holding the start. A directory
  // that cannot be prepared shows up again, with its text, on the page's first session
  // command; it does not stop the start.
  app.spawn_ordered([directory = app.app_data_dir()] { (void)prepare_session_store(directory); });
  if (auto tray = install_tray(app); !tray) return tray;
  // The application keeps its listeners, so they hold it weakly.
  app.listen(
      std::string(kNewDeepLinksEvent),
      [weak = app.weak(), origin = std::string(config::kAppUrl)](const std::string& payload) {
        if (auto app = weak.lock()) on_new_deep_links(*app, origin, payload);
      });
  // A click on the Dock icon with no window in sight does what the tray's "Show" does.
  app.listen(std::string(shell::kReopenEvent), [weak = app.weak()](const std::string&) {
    if (auto app = weak.lock()) show_main_window(*app);
  });
  return {};
}

namespace {

// "--automation" lets WebDriver drive the window; only test builds accept it.
bool automation_requested(const std::vector<std::string>& arguments) {
  bool requested = std::ranges::find(arguments, "--automation") != arguments.end();
#ifndef QUORVEL_AUTOMATION
  if (requested) {
    std::fprintf(stderr, "quorvel-desktop: --automation is not available in this build\n");
    std::fflush(stderr);
    std::_Exit(2);
  }
#endif
  return requested;
}

// The update check the sign-in page makes first, with its configuration's values.
UpdateArguments page_update_check() {
  return {std::string(config::kApiUrl), std::string(config::kPlatform),
          std::string(config::kVersion)};
}

// The calls the sign-in page makes first at every load, in this order, and always with these
// arguments: its configuration, that update check and the saved session, which a save or a
// clear before it would change.
std::vector<shell::EarlyPageCall> early_page_calls(const UpdateArguments& update) {
  shell::Json check = {
      {"apiUrl", update.api_url}, {"platform", update.platform}, {"current", update.current}};
  return {{"get_config", shell::Json::object(), {}},
          {"check_update", check, {}},
          {"get_session", shell::Json::object(), {"save_session", "clear_session"}}};
}

// How long the sign-in page of a signed-in start (a saved session; the small file is read
// before the window exists) stays out of sight once loaded. Such a start
// normally leaves the page for the web app within this time, and the window goes from empty
// to the web app; when the page stays (a slow service, an update required, an error), the
// page is shown after it.
constexpr std::chrono::milliseconds kSignedInHold{200};

}  // namespace

void run(std::unique_ptr<shell::Runtime> backend, int argc, char** argv) {
  shell::trace_start("run");
  std::vector<std::string> arguments(argv, argv + argc);
  bool automation = automation_requested(arguments);
  shell::Builder builder(std::move(backend));
  // Plug-ins initialise in this order while the application is built.
  builder.plugin(std::make_unique<shell::OpenerPlugin>());
  builder.plugin(std::make_unique<shell::DeepLinkPlugin>(arguments));
  EarlyCalls early{std::make_shared<UpdatePrefetch>(), std::make_shared<ApiPrefetch>()};
  builder.plugin(std::make_unique<shell::SingleInstancePlugin>(
      arguments, forgo_webview_on_second_start(early.webview, on_second_start)));
  builder.invoke_handler(command_handler(early)).setup(setup);

  auto config = config::shell_config();
  config.serve_packaged = resources::serve_packaged;
  config.unreachable_page = resources::unreachable_page;
  config.stopped_page = resources::stopped_page;
  config.automation = automation;
  const UpdateArguments update = page_update_check();
  config.early_page_calls = early_page_calls(update);
  // A signed-in start goes on to the web app: the sign-in page is not drawn on the way, the
  // connection to the web app is open by the time the page has the address to load, and the
  // call that gives that address is begun with the token read here, once.
  auto token = saved_token(shell::app_data_dir(config.identifier));
  // A start by a link opens the link's place instead: the sign-in page is replaced before it
  // loads and asks the service for nothing, so nothing is asked for it.
  const bool signs_in = !start_link_target(arguments, config::kAppUrl);
  if (token && signs_in && !config.windows.empty() && config.windows.front().url.empty()) {
    config.windows.front().hold_first_page = kSignedInHold;
    config.preconnect_origin = config::kAppUrl;
  }
  int code = 0;
  {
    auto app = builder.build(std::move(config));
    if (!app) {
      std::fprintf(stderr, "error while running Quorvel desktop: %s\n", app.error().c_str());
      std::fflush(stderr);
      std::abort();
    }
    shell::trace_start("application built");
    // The update check that the page makes first, begun now: this is the one instance (a
    // later start has handed over and ended while the application was built), and the page
    // needs most of a second to load before it asks. The call that opens the web app with
    // the saved session follows it when the page will make it.
    if (signs_in) start_early_calls(app->handle(), early, update, std::move(token), {});
    forgo_webview_on_links(app->handle(), early.webview);
    code = app->run([](const shell::AppHandle&, const shell::RunEvent&) {});
  }  // the shell has cleaned up; the application and its windows are freed here, on this thread
  // Then the process ends without exit(): GLib, GTK and WebKit keep threads of their own that
  // nothing joins, and the static destructors that exit() runs would race them. Nothing is
  // left to write: the session file is replaced whole on every save.
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace quorvel
