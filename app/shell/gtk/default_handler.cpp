/*
 * Opens an address with its default handler through GIO and races the launch against a timer.
 * Whichever ends first gives the caller its outcome; a launch still open at the limit is
 * cancelled, and its late callback then only frees the shared state.
 */
#include "default_handler.hpp"

#include <gio/gio.h>

#include <memory>

#include "gobject_ptr.hpp"

namespace shell::gtk {

namespace {

// One launch in flight. GIO calls on_launched exactly once, after a cancellation too, so
// that callback owns the launch and frees it; the timer only answers early and cancels.
struct Launch {
  Opened done;
  GObjectPtr<GCancellable> cancellable = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
  guint timer = 0;

  // Empties done before calling it, so a second outcome, such as the cancellation after a timeout,
  // finds nothing to call. The explicit null is needed because a move alone need not leave it
  // empty.
  void answer(std::expected<void, std::string> outcome) {
    if (!done) return;
    Opened once = std::move(done);
    done = nullptr;
    once(std::move(outcome));
  }
};

void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
  // A timer left running would fire with a freed launch.
  if (launch->timer != 0) g_source_remove(launch->timer);
  g_autoptr(GError) error = nullptr;
  if (g_app_info_launch_default_for_uri_finish(result, &error)) {
    launch->answer({});
  } else {
    launch->answer(std::unexpected(
        std::string(error != nullptr ? error->message : "the default handler failed")));
  }
}

gboolean on_timeout(gpointer data) {
  auto* launch = static_cast<Launch*>(data);
  // Returning G_SOURCE_REMOVE ends this source, so on_launched must not remove it by its old id.
  launch->timer = 0;
  launch->answer(std::unexpected(std::string("the default handler did not start in time")));
  g_cancellable_cancel(launch->cancellable.get());
  return G_SOURCE_REMOVE;
}

}  // namespace

void launch_default_handler(const std::string& address, Opened done,
                            std::chrono::milliseconds limit) {
  auto* launch = new Launch{std::move(done)};
  launch->timer = g_timeout_add(static_cast<guint>(limit.count()), on_timeout, launch);
  g_app_info_launch_default_for_uri_async(address.c_str(), nullptr, launch->cancellable.get(),
                                          on_launched, launch);
}

}  // namespace shell::gtk
