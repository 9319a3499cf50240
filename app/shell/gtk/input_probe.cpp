#include "input_probe.hpp"

#include <memory>

namespace shell::gtk {

namespace {

// A world of its own, out of the page's reach: the page can neither see the probe nor
// answer it in the process's stead.
constexpr const char* kProbeWorld = "quorvel-probe";

bool is_user_input(const GdkEvent* event) {
  switch (event->type) {
    case GDK_MOTION_NOTIFY:
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN:
      return true;
    default:
      return false;
  }
}

}  // namespace

struct InputProbe::Probe {
  InputProbe* owner;  // valid unless the probe was cancelled
  ViewRecovery::ProbeId id;
};

InputProbe::InputProbe(WebKitWebView* view, WindowController& controller)
    : view_(view),
      controller_(controller),
      cancel_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {
  g_signal_connect(view_, "event", G_CALLBACK(on_event), this);
}

InputProbe::~InputProbe() {
  g_cancellable_cancel(cancel_.get());
  g_signal_handlers_disconnect_by_data(view_, this);
}

// Seen before the web view handles the event, which goes on to it unchanged.
gboolean InputProbe::on_event(GtkWidget*, GdkEvent* event, gpointer self) {
  if (!is_user_input(event)) return FALSE;
  auto& probe = *static_cast<InputProbe*>(self);
  ViewRecovery::ProbeId id = probe.controller_.input_given();
  if (id == 0) return FALSE;
  webkit_web_view_evaluate_javascript(probe.view_, "0", -1, kProbeWorld, nullptr,
                                      probe.cancel_.get(), on_answer, new Probe{&probe, id});
  return FALSE;
}

void InputProbe::on_answer(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Probe> probe(static_cast<Probe*>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value != nullptr) g_object_unref(value);
  bool gone = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
  if (error != nullptr) g_error_free(error);
  // Any other answer, an error too, came from the web process or from its end, which the
  // recovery hears of separately; either way this probe is no longer on its way.
  if (!gone) probe->owner->controller_.probe_answered(probe->id);
}

}  // namespace shell::gtk
