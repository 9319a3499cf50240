#include "shell/early_calls.hpp"

#include "shell/page_script.hpp"

namespace shell {

namespace {

// The calls arrive as a JSON value in place of CALLS, the origin to connect ahead to (or "")
// in place of PRECONNECT and the packaged origin's parts in place of PROTOCOL and HOST. The
// engine opens the connection as the link goes into the document; the link leaves it again
// at once, so the page's document is as it was loaded. An early answer goes to the first call of
// the same command with the same arguments (compared member by member, in any order); a call of a
// command that drops it removes it first. Early calls that fail are not reported as unhandled: the
// page's own call gets the same rejection.
constexpr std::string_view kScript = R"js((() => {
  if (location.protocol !== PROTOCOL || location.host !== HOST) return;
  const preconnect = PRECONNECT;
  if (preconnect !== "" && document.documentElement) {
    const link = document.createElement("link");
    link.rel = "preconnect";
    link.href = preconnect;
    document.documentElement.append(link);
    link.remove();
  }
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

}  // namespace

std::string early_calls_script(const Config& config) {
  if (config.early_page_calls.empty() && config.preconnect_origin.empty()) return {};
  Json calls = Json::array();
  for (const auto& call : config.early_page_calls) {
    Json dropped_by = Json::array();
    for (const auto& command : call.dropped_by) dropped_by.push_back(command);
    calls.push_back({{"command", call.command}, {"args", call.args}, {"droppedBy", dropped_by}});
  }
  std::string script(kScript);
  std::size_t from = 0;
  put_in_place(script, from, "PROTOCOL", script_value(config.packaged_origin.scheme + ":"));
  put_in_place(script, from, "HOST", script_value(config.packaged_origin.host));
  put_in_place(script, from, "PRECONNECT", script_value(config.preconnect_origin));
  put_in_place(script, from, "CALLS", script_value(calls));
  return script;
}

}  // namespace shell
