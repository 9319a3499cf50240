#include "early_start.hpp"

#include "app_config.hpp"
#include "desktop/deep_link.hpp"

namespace quorvel {

namespace {

// A value's truth as the page's script counts it.
bool truthy(const shell::Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  if (value.is_number()) return value.get<double>() != 0;
  return value.is_object() || value.is_array();  // null: false
}

bool member_truthy(const shell::Json& record, const char* name) {
  auto member = record.find(name);
  return member != record.end() && truthy(*member);
}

}  // namespace

bool update_stops_start(const UpdatePrefetch::Result& answer) {
  if (!answer || !answer->is_object()) return false;
  // A `url` that is not text makes the page's call to open it fail, and the start goes on.
  auto url = answer->find("url");
  bool has_url = url != answer->end() && url->is_string() && truthy(*url);
  return has_url && member_truthy(*answer, "update_available") &&
         member_truthy(*answer, "mandatory");
}

shell::Json webview_args(std::string_view api_url, std::string_view token) {
  return {{"apiUrl", std::string(api_url)},
          {"path", "session/webview"},
          {"method", "POST"},
          {"body", {{"next", "/"}}},
          {"token", std::string(token)}};
}

std::function<void()> begin_webview_after(const UpdatePrefetch::Result& update,
                                          const std::optional<std::string>& token,
                                          std::string_view api_url, ApiPrefetch& webview,
                                          http::Settings settings) {
  // No session (or one that cannot be read, which stops the page's start too): nothing.
  if (!token || update_stops_start(update)) return nullptr;
  std::function<void()> work;
  webview.start(webview_args(api_url, *token), std::move(settings),
                [&work](std::function<void()> task) { work = std::move(task); });
  return work;
}

void start_early_calls(const shell::AppHandle& app, const EarlyCalls& early, UpdateArguments update,
                       std::optional<std::string> token, http::Settings settings) {
  settings.cancel = app.ending();
  // The follow-up runs on the worker that the check ran on, so nothing keeps a handle of
  // the application, which must end on the main thread.
  auto then = [webview = early.webview, token = std::move(token), api_url = update.api_url,
               settings](const UpdatePrefetch::Result& answer) -> std::function<void()> {
    if (!webview) return nullptr;
    return begin_webview_after(answer, token, api_url, *webview, settings);
  };
  early.update->start(
      std::move(update), std::move(settings),
      [&app](std::function<void()> task) { app.spawn(std::move(task)); }, std::move(then));
}

void forgo_webview_on_links(const shell::AppHandle& app, std::shared_ptr<ApiPrefetch> webview) {
  app.listen(std::string(kNewDeepLinksEvent), [webview](const std::string& payload) {
    if (deep_links_target(payload, config::kAppUrl)) webview->drop();
  });
}

shell::SingleInstancePlugin::Callback forgo_webview_on_second_start(
    std::shared_ptr<ApiPrefetch> webview, shell::SingleInstancePlugin::Callback on_start) {
  return [webview = std::move(webview), on_start = std::move(on_start)](
             const shell::AppHandle& app, const std::vector<std::string>& arguments,
             const std::string& working_directory) {
    if (second_start_target(arguments)) webview->drop();
    on_start(app, arguments, working_directory);
  };
}

}  // namespace quorvel
