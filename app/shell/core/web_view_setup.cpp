/*
 * Gathers what a web view needs at its start from the host's configuration, and wires the view's
 * callbacks to the host and the runtime. The callbacks hold references and reach host or runtime
 * only when called, so both must outlive the setup.
 */
#include "shell/web_view_setup.hpp"

#include <utility>

#include "shell/app_handle.hpp"
#include "shell/runtime.hpp"

namespace shell {

std::string packaged_page_url(const Config& config) {
  // A development origin wins when one is set, and is opened at its root instead of at
  // /index.html.
  return config.dev_page_origin.empty() ? config.packaged_origin.origin() + "/index.html"
                                        : config.dev_page_origin + "/";
}

WebViewSetup derive_web_view_setup(RuntimeHost& host, Runtime& runtime) {
  const Config& config = host.config();
  WebViewSetup setup;
  setup.packaged_url = packaged_page_url(config);
  setup.page_scripts = host.page_scripts();
  setup.pages = {config.unreachable_page, config.stopped_page};
  setup.automation = config.automation;
  setup.origins = {config.packaged_origin.origin(), config.web_app_origin, config.dev_page_origin};
  setup.opener_patterns = config.opener_patterns;
  setup.open_outside = [&runtime](const std::string& address) {
    // The result is dropped, so a failed opening goes unreported here.
    runtime.open_with_default_handler(address, [](const std::expected<void, std::string>&) {});
  };
  setup.quit = [&host] {
    auto app = host.handle();
    // The direct exit is the fallback for when request_exit returns false.
    if (!app.request_exit(0)) app.cleanup_and_exit(0);
  };
  setup.allows = [&host](const Sender& sender) { return host.sender_allowed(sender); };
  setup.invoke = [&host](const Sender& sender, BridgeCall call, Responder responder) {
    host.invoke_from_page(sender, std::move(call.command), std::move(call.payload),
                          std::move(responder));
  };
  setup.post = [&runtime](UniqueFunction<void()> task) { return runtime.post(std::move(task)); };
  setup.is_main_thread = [&runtime] { return runtime.is_main_thread(); };
  return setup;
}

}  // namespace shell
