#include "shell/core.hpp"

#include <cstdio>
#include <cstdlib>

#include "shell/bridge_protocol.hpp"
#include "shell/early_calls.hpp"
#include "shell/start_trace.hpp"
#include "url/url.hpp"

namespace shell {

namespace {

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::abort();
}

constexpr std::string_view kPluginPrefix = "plugin:";

}  // namespace

Core::Core(std::unique_ptr<Runtime> runtime, std::vector<std::unique_ptr<Plugin>> plugins,
           CommandHandler handler, SetupHook setup)
    : runtime_(std::move(runtime)),
      plugins_(std::move(plugins)),
      handler_(std::move(handler)),
      setup_(std::move(setup)) {}

// Runs on the main thread: the application's owner (App) cleans up before it lets go, and
// nothing that runs on another thread keeps the application alive.
Core::~Core() {
  cleanup();
}

std::expected<void, std::string> Core::init(Config config) {
  config_ = std::move(config);
  // Plug-ins first: a later start hands over to the running instance and ends here, before
  // it pays for starting the toolkit and the web engine.
  for (auto& plugin : plugins_) {
    if (auto ready = plugin->initialize(handle()); !ready)
      return std::unexpected(std::string(plugin->name()) + ": " + ready.error());
  }
  trace_start("plug-ins ready");
  return runtime_->init(*this);
}

int Core::run(const RunEventHandler& on_event) {
  int code = runtime_->run([this, &on_event] {
    trace_start("loop ready");
    for (const auto& window : config_.windows) {
      if (auto created = runtime_->create_window(window); !created)
        fatal("Failed to setup app: " + created.error());
    }
    trace_start("windows created");
    if (setup_) {
      if (auto done = setup_(handle()); !done)
        fatal("Failed to setup app: error encountered during setup hook: " + done.error());
    }
    trace_start("setup done");
    for (auto& plugin : plugins_) plugin->ready(handle());
    if (on_event) on_event(handle(), RunEvent{RunEvent::Kind::ready, 0});
  });
  if (on_event) on_event(handle(), RunEvent{RunEvent::Kind::exit, code});
  cleanup();
  return code;
}

void Core::listen(std::string event, std::function<void(const std::string&)> listener) {
  std::lock_guard lock(events_mutex_);
  listeners_.emplace(std::move(event), std::move(listener));
}

void Core::emit(const std::string& event, const std::string& payload) {
  std::vector<std::function<void(const std::string&)>> targets;
  {
    std::lock_guard lock(events_mutex_);
    auto [first, last] = listeners_.equal_range(event);
    for (auto it = first; it != last; ++it) targets.push_back(it->second);
  }
  for (auto& listener : targets) listener(payload);
}

void Core::cleanup() {
  std::call_once(cleanup_once_, [this] {
    // A service call in progress gives up first: the pool is joined below, and this
    // instance keeps its single-instance lock until then, so a call the service leaves
    // unanswered would keep the program, without a window, from ending or starting again.
    ending_.request_stop();
    // Network work not started yet is dropped (its callers are told); the file work the
    // page asked for before the end is finished, not cut off, while this instance still
    // holds its single-instance lock and so is still the only writer.
    pool_.stop();
    ordered_.stop(WorkerPool::Pending::run);
    for (auto& plugin : plugins_) plugin->cleanup();
    decltype(listeners_) dropped;
    {
      std::lock_guard lock(events_mutex_);
      dropped.swap(listeners_);
    }
  });
}

bool Core::sender_allowed(const Sender& sender) const {
  if (!sender.main_frame) return false;
  auto page = url::parse(sender.page_url);
  if (!page) return false;
  if (!config_.dev_page_origin.empty() && page->origin() == config_.dev_page_origin) return true;
  const auto& origin = config_.packaged_origin;
  return page->scheme() == origin.scheme && page->hostname() == origin.host &&
         !page->port_number().has_value() && page->port().empty();
}

std::string Core::page_scripts() const {
  std::string scripts;
  for (const auto& plugin : plugins_) {
    auto script = plugin->page_script();
    if (script.empty()) continue;
    scripts += script;
    scripts += '\n';
  }
  scripts += early_calls_script(config_);
  return scripts;
}

void Core::invoke_from_page(const Sender& sender, std::string command, Payload payload,
                            Responder responder) {
  if (!sender_allowed(sender)) {
    responder.reject(not_allowed_text(command));
    return;
  }
  trace_start("command " + command);
  Invocation invocation{command, std::move(payload), handle(), std::move(responder)};
  bool handled = false;
  if (command.starts_with(kPluginPrefix)) {
    std::string_view rest = std::string_view(command).substr(kPluginPrefix.size());
    auto bar = rest.find('|');
    if (bar != std::string_view::npos) {
      for (auto& plugin : plugins_) {
        if (plugin->name() != rest.substr(0, bar)) continue;
        handled = plugin->handle(rest.substr(bar + 1), invocation);
        break;
      }
    }
  } else if (handler_) {
    handled = handler_(invocation);
  }
  if (!handled) invocation.responder.reject("Command " + command + " not found");
}

void Core::open_urls(const std::vector<std::string>& urls) {
  for (auto& plugin : plugins_) plugin->open_urls(urls);
}

void Core::reopen() {
  emit(std::string(kReopenEvent), "");
}

PackagedResponse Core::serve_packaged(std::string_view request_url) const {
  if (!config_.serve_packaged) return {"", "text/plain"};
  return config_.serve_packaged(request_url);
}

}  // namespace shell
