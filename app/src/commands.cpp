#include "commands.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <variant>

#include "app_config.hpp"
#include "desktop/opening.hpp"
#include "service/api.hpp"
#include "service/update.hpp"
#include "shell/runtime.hpp"
#include "session/session.hpp"
#include "shell/arguments.hpp"
#include "shell/stop_token.hpp"

namespace quorvel {

namespace {

using shell::string_argument;
using Result = std::expected<shell::Json, std::string>;
// Settles with what it returns.
using Handler = Result (*)(const shell::Invocation&);
// What a command on a worker has to go on.
struct Task {
  std::string command;
  shell::Payload payload;
  DataDir data_dir;
  shell::StopToken ending;  // the application's: a service call gives up when it ends
  std::shared_ptr<UpdatePrefetch> prefetch;       // may be null
  std::optional<ApiPrefetch::Claim> early_fetch;  // api_fetch: the early call it answers with
  std::string api_url;                            // api_fetch: the only API it may call
};
// Runs on a worker and settles with what it returns.
using TaskHandler = Result (*)(const Task&);
// Keeps the responder and settles when the work it started has answered.
using SettledLater = void (*)(shell::Invocation&);

// Where a command runs: on the main thread that delivered it; on the worker pool for
// anything that may block (network); or, for the session file, on the ordered worker, so
// an fsync on a slow disk never holds the main thread and each file command sees the
// effects of every one the page made before it.
enum class Kind { main_thread, worker, files };

struct Command {
  std::string_view name;
  Kind kind;
  std::variant<Handler, TaskHandler, SettledLater> handler;
};

using Spawn = void (shell::AppHandle::*)(std::function<void()>) const;

void settle(shell::Responder& responder, const Result& result) {
  if (result) {
    responder.resolve(*result);
  } else {
    responder.reject(result.error());
  }
}

// The long commands run on a worker and settle from there. A task keeps its command's
// arguments and its responder, never the application, which must end on the main thread.
// The data directory is worked out here, on the main thread, for the file commands.
void run_as_task(shell::Invocation& invocation, Spawn spawn, TaskHandler handler,
                 std::shared_ptr<UpdatePrefetch> prefetch,
                 std::optional<ApiPrefetch::Claim> early_fetch, std::string_view api_url) {
  struct Pending {
    Task task;
    shell::Responder responder;
  };
  auto pending = std::make_shared<Pending>(Pending{
      {std::move(invocation.command), std::move(invocation.payload), invocation.app.app_data_dir(),
       invocation.app.ending(), std::move(prefetch), std::move(early_fetch), std::string(api_url)},
      std::move(invocation.responder)});
  (invocation.app.*
   spawn)([pending, handler] { settle(pending->responder, handler(pending->task)); });
}

Result run_get_config(const shell::Invocation&) {
  return desktop_config();
}

Result run_get_session(const Task& task) {
  return get_session(task.data_dir);
}

Result run_save_session(const Task& task) {
  auto token = string_argument(task.command, task.payload, "token");
  if (!token) return std::unexpected(token.error());
  auto email = string_argument(task.command, task.payload, "email");
  if (!email) return std::unexpected(email.error());
  return save_session(task.data_dir, *token, *email);
}

Result run_clear_session(const Task& task) {
  return clear_session(task.data_dir);
}

Result run_open_quorvel(const shell::Invocation& invocation) {
  auto url = string_argument(invocation.command, invocation.payload, "url");
  if (!url) return std::unexpected(url.error());
  return open_quorvel(invocation.app, *url);
}

// Settles once the default handler has answered; nothing waits for it here.
void run_open_external(shell::Invocation& invocation) {
  auto url = string_argument(invocation.command, invocation.payload, "url");
  if (!url) {
    invocation.responder.reject(url.error());
    return;
  }
  open_external(invocation.app, *url, std::move(invocation.responder));
}

http::Settings service_settings(const Task& task) {
  http::Settings settings;
  settings.cancel = task.ending;
  return settings;
}

Result run_api_fetch(const Task& task) {
  if (task.early_fetch) {
    if (auto early = task.early_fetch->get()) return std::move(*early);
  }
  // Arguments that do not decode get the decoding text from the call itself.
  if (auto args = decode_api_fetch_args(task.payload)) {
    if (auto allowed = check_api_base(*args, task.api_url); !allowed)
      return std::unexpected(allowed.error());
  }
  return api_fetch(task.payload, service_settings(task));
}

Result run_check_update(const Task& task) {
  const auto& payload = task.payload;
  auto api_url = string_argument("check_update", payload, "apiUrl");
  if (!api_url) return std::unexpected(api_url.error());
  auto platform = string_argument("check_update", payload, "platform");
  if (!platform) return std::unexpected(platform.error());
  auto current = string_argument("check_update", payload, "current");
  if (!current) return std::unexpected(current.error());
  if (task.prefetch) {
    if (auto early = task.prefetch->claim({*api_url, *platform, *current}))
      return std::move(*early);
  }
  return check_update(*api_url, *platform, *current, service_settings(task));
}

// Every command of the page; a name not listed here is declined.
constexpr std::array<Command, 8> kCommands = {{
    {"get_config", Kind::main_thread, run_get_config},
    {"get_session", Kind::files, run_get_session},
    {"save_session", Kind::files, run_save_session},
    {"clear_session", Kind::files, run_clear_session},
    {"open_quorvel", Kind::main_thread, run_open_quorvel},
    {"open_external", Kind::main_thread, run_open_external},
    {"api_fetch", Kind::worker, run_api_fetch},
    {"check_update", Kind::worker, run_check_update},
}};

}  // namespace

shell::Json desktop_config() {
  shell::Json config = shell::Json::object();
  config["appUrl"] = config::kAppUrl;
  config["apiUrl"] = config::kApiUrl;
  config["version"] = config::kVersion;
  config["platform"] = config::kPlatform;
  return config;
}

namespace {

// The early api_fetch is claimed, or dropped by a change of session, here on the main thread
// where the page's calls arrive in its order, not on the workers that run them.
std::optional<ApiPrefetch::Claim> claim_early_fetch(const shell::Invocation& invocation,
                                                    ApiPrefetch* webview) {
  if (webview == nullptr) return std::nullopt;
  if (invocation.command == "save_session" || invocation.command == "clear_session") {
    webview->drop();
    return std::nullopt;
  }
  if (invocation.command != "api_fetch") return std::nullopt;
  const auto* payload = std::get_if<shell::Json>(&invocation.payload);
  if (payload == nullptr || !payload->is_object() || !payload->contains("args"))
    return webview->claim(shell::Json());
  return webview->claim(payload->at("args"));
}

bool dispatch_to(shell::Invocation& invocation, const EarlyCalls& early, std::string_view api_url) {
  auto command = std::ranges::find(kCommands, invocation.command, &Command::name);
  if (command == kCommands.end()) return false;
  auto early_fetch = claim_early_fetch(invocation, early.webview.get());
  if (invocation.command == "clear_session")
    invocation.app.emit(std::string(shell::kSignedOutEvent), "");
  if (const auto* later = std::get_if<SettledLater>(&command->handler)) {
    (*later)(invocation);
  } else if (const auto* handler = std::get_if<Handler>(&command->handler)) {
    settle(invocation.responder, (*handler)(invocation));
  } else {
    auto spawn =
        command->kind == Kind::files ? &shell::AppHandle::spawn_ordered : &shell::AppHandle::spawn;
    run_as_task(invocation, spawn, std::get<TaskHandler>(command->handler), early.update,
                std::move(early_fetch), api_url);
  }
  return true;
}

}  // namespace

bool dispatch(shell::Invocation& invocation) {
  return dispatch_to(invocation, {}, config::kApiUrl);
}

shell::CommandHandler command_handler(EarlyCalls early) {
  return command_handler(std::move(early), std::string(config::kApiUrl));
}

shell::CommandHandler command_handler(EarlyCalls early, std::string api_url) {
  return [early = std::move(early), api_url = std::move(api_url)](shell::Invocation& invocation) {
    return dispatch_to(invocation, early, api_url);
  };
}

}  // namespace quorvel
