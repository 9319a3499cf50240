#include "shell/early_calls.hpp"

namespace shell {

namespace {

// The calls arrive as a JSON value in place of CALLS and the packaged origin's parts in
// place of PROTOCOL and HOST. An early answer goes to the first call of the same command with
// the same arguments (compared member by member, in any order); a call of a command that
// drops it removes it first. Early calls that fail are not reported as unhandled: the page's
// own call gets the same rejection.
constexpr std::string_view kScript = R"js((() => {
  if (location.protocol !== PROTOCOL || location.host !== HOST) return;
  const shell = window.quorvelShell;
  if (!shell || typeof shell.invoke !== "function") return;
  const ask = shell.invoke;
  const record = (args) =>
    args !== null && typeof args === "object" && !Array.isArray(args) &&
    !(args instanceof ArrayBuffer) && !ArrayBuffer.isView(args);
  const key = (command, args) =>
    JSON.stringify([command, Object.keys(args).sort().map((name) => [name, args[name]])]);
  const early = CALLS.map(({ command, args, droppedBy }) => {
    const answer = ask(command, args);
    answer.catch(() => {});
    return { key: key(command, args), droppedBy, answer };
  });
  shell.invoke = (command, args) => {
    const asked = args === undefined ? {} : args;
    const at = record(asked) ? early.findIndex((call) => call.key === key(command, asked)) : -1;
    if (at >= 0) return early.splice(at, 1)[0].answer;
    for (let i = early.length - 1; i >= 0; i--) {
      if (early[i].droppedBy.includes(command)) early.splice(i, 1);
    }
    return ask(command, args);
  };
})();
)js";

void replace(std::string& text, std::string_view name, const std::string& value) {
  auto at = text.find(name);
  if (at != std::string::npos) text.replace(at, name.size(), value);
}

}  // namespace

std::string early_calls_script(const Config& config) {
  if (config.early_page_calls.empty()) return {};
  Json calls = Json::array();
  for (const auto& call : config.early_page_calls) {
    Json dropped_by = Json::array();
    for (const auto& command : call.dropped_by) dropped_by.push_back(command);
    calls.push_back({{"command", call.command}, {"args", call.args}, {"droppedBy", dropped_by}});
  }
  // JSON text is a JavaScript expression; the replacement characters keep it one.
  auto json = [](const Json& value) {
    return value.dump(-1, ' ', true, Json::error_handler_t::replace);
  };
  std::string script(kScript);
  replace(script, "PROTOCOL", json(config.packaged_origin.scheme + ":"));
  replace(script, "HOST", json(config.packaged_origin.host));
  replace(script, "CALLS", json(calls));
  return script;
}

}  // namespace shell
