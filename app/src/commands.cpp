#include "commands.hpp"

#include <array>
#include <memory>

#include "app_config.hpp"
#include "desktop/opening.hpp"
#include "service/api.hpp"
#include "service/update.hpp"
#include "session/session.hpp"
#include "text/json_text.hpp"

namespace quorvel {

namespace {

using Result = std::expected<shell::Json, std::string>;

void settle(shell::Responder& responder, const Result& result) {
  if (result) {
    responder.resolve(*result);
  } else {
    responder.reject(result.error());
  }
}

// The long commands run on the worker pool and settle from there.
void run_as_task(shell::Invocation& invocation, Result (*body)(const shell::Invocation&)) {
  auto task = std::make_shared<shell::Invocation>(std::move(invocation));
  task->app.spawn([task, body] { settle(task->responder, body(*task)); });
}

Result run_api_fetch(const shell::Invocation& invocation) {
  return api_fetch(invocation.payload);
}

Result run_check_update(const shell::Invocation& invocation) {
  const auto& payload = invocation.payload;
  auto api_url = string_argument("check_update", payload, "apiUrl");
  if (!api_url) return std::unexpected(api_url.error());
  auto platform = string_argument("check_update", payload, "platform");
  if (!platform) return std::unexpected(platform.error());
  auto current = string_argument("check_update", payload, "current");
  if (!current) return std::unexpected(current.error());
  return check_update(*api_url, *platform, *current);
}

Result run_quick(const shell::Invocation& invocation) {
  const auto& name = invocation.command;
  const auto& payload = invocation.payload;
  if (name == "get_config") return desktop_config();
  if (name == "get_session") return get_session(invocation.app);
  if (name == "clear_session") return clear_session(invocation.app);
  if (name == "save_session") {
    auto token = string_argument(name, payload, "token");
    if (!token) return std::unexpected(token.error());
    auto email = string_argument(name, payload, "email");
    if (!email) return std::unexpected(email.error());
    return save_session(invocation.app, *token, *email);
  }
  auto url = string_argument(name, payload, "url");
  if (!url) return std::unexpected(url.error());
  if (name == "open_quorvel") return open_quorvel(invocation.app, *url);
  return open_external(invocation.app, *url);
}

constexpr std::array<std::string_view, 6> kQuickCommands = {
    "get_config", "get_session", "save_session", "clear_session", "open_quorvel", "open_external"};

}  // namespace

shell::Json desktop_config() {
  shell::Json config = shell::Json::object();
  config["appUrl"] = config::kAppUrl;
  config["apiUrl"] = config::kApiUrl;
  config["version"] = config::kVersion;
  config["platform"] = config::kPlatform;
  return config;
}

std::expected<std::string, std::string> string_argument(std::string_view command,
                                                        const shell::Payload& payload,
                                                        std::string_view key) {
  const auto* arguments = std::get_if<shell::Json>(&payload);
  if (arguments == nullptr) {
    return std::unexpected(invalid_args(key, command,
                                        "command " + std::string(command) +
                                            " expected a value for key " + std::string(key) +
                                            " but the IPC call used a bytes payload"));
  }
  auto member = arguments->is_object() ? arguments->find(key) : arguments->end();
  if (!arguments->is_object() || member == arguments->end()) {
    return std::unexpected(invalid_args(
        key, command,
        "command " + std::string(command) + " missing required key " + std::string(key)));
  }
  if (!member->is_string())
    return std::unexpected(invalid_args(key, command, invalid_type(*member, "a string")));
  return member->get<std::string>();
}

bool dispatch(shell::Invocation& invocation) {
  const std::string& name = invocation.command;
  if (name == "api_fetch" || name == "check_update") {
    run_as_task(invocation, name == "api_fetch" ? run_api_fetch : run_check_update);
    return true;
  }
  for (auto quick : kQuickCommands) {
    if (name != quick) continue;
    settle(invocation.responder, run_quick(invocation));
    return true;
  }
  return false;
}

}  // namespace quorvel
