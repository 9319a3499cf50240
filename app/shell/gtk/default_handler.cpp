#include "default_handler.hpp"

#include <gio/gio.h>

#include <memory>

namespace shell::gtk {

namespace {

struct Launch {
  bool done = false;
  std::string error;
};

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  auto* launch = static_cast<std::shared_ptr<Launch>*>(data);
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
    (*launch)->error = error != nullptr ? error->message : "the default handler failed";
    g_clear_error(&error);
  }
  (*launch)->done = true;
  delete launch;
}

gboolean on_timeout(gpointer data) {
  *static_cast<bool*>(data) = true;
  return G_SOURCE_REMOVE;
}

}  // namespace

std::expected<void, std::string> launch_default_handler(const std::string& address,
                                                        std::chrono::milliseconds limit) {
  // A private context keeps the launch's callbacks away from the window's loop, so this
  // works from any thread and never runs unrelated main-loop work re-entrantly.
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  auto launch = std::make_shared<Launch>();
  g_app_info_launch_default_for_uri_async(address.c_str(), nullptr, nullptr, on_launched,
                                          new std::shared_ptr<Launch>(launch));
  bool timed_out = false;
  GSource* timer = g_timeout_source_new(static_cast<guint>(limit.count()));
  g_source_set_callback(timer, on_timeout, &timed_out, nullptr);
  g_source_attach(timer, context);
  while (!launch->done && !timed_out) g_main_context_iteration(context, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  if (!launch->done) return std::unexpected("the default handler did not start in time");
  if (!launch->error.empty()) return std::unexpected(launch->error);
  return {};
}

}  // namespace shell::gtk
