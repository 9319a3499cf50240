#include "window_commands_gtk.hpp"

#include <memory>
#include <optional>

#include "gobject_ptr.hpp"

namespace shell::gtk {

namespace {

std::optional<KeyBinding> binding_of(const GdkEventKey* event) {
  const char* name = gdk_keyval_name(gdk_keyval_to_lower(event->keyval));
  if (name == nullptr) return std::nullopt;
  KeyChord chord{name, (event->state & GDK_CONTROL_MASK) != 0, (event->state & GDK_SHIFT_MASK) != 0,
                 (event->state & GDK_MOD1_MASK) != 0};
  return window_key(chord);
}

}  // namespace

WindowCommands::WindowCommands(GtkWidget* window, GtkWidget* column, WebKitWebView* view,
                               WindowController& controller, Actions actions)
    : window_(window),
      column_(column),
      view_(view),
      controller_(controller),
      actions_(std::move(actions)),
      find_(view),
      dialogs_(window, view, actions_.modal_dialog) {
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_window_key), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(column_, "key-press-event", G_CALLBACK(on_unused_key), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button), this);
  g_signal_connect(view_, "print", G_CALLBACK(on_print_request), this);
}

WindowCommands::~WindowCommands() {
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(column_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
}

gboolean WindowCommands::on_window_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto binding = binding_of(event);
  if (!binding || binding->page_first) return FALSE;
  static_cast<WindowCommands*>(self)->run(binding->command);
  return TRUE;
}

gboolean WindowCommands::on_unused_key(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto binding = binding_of(event);
  if (!binding || !binding->page_first) return FALSE;
  static_cast<WindowCommands*>(self)->run(binding->command);
  return TRUE;
}

// Full screen is what the window manager says it is: it may refuse, and a page's own
// requestFullscreen() or the manager's keys change it too, so F11 toggles from the state last
// reported rather than from what was last asked.
gboolean WindowCommands::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) != 0)
    static_cast<WindowCommands*>(self)->full_screen_ =
        (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

gboolean WindowCommands::on_button(GtkWidget*, GdkEventButton* event, gpointer self) {
  if (event->type != GDK_BUTTON_PRESS) return FALSE;
  auto command = window_mouse_button(event->button);
  if (!command) return FALSE;
  static_cast<WindowCommands*>(self)->run(*command);
  return TRUE;
}

void WindowCommands::run(WindowCommand command) {
  switch (command) {
    case WindowCommand::back:
      controller_.go_back();
      break;
    case WindowCommand::forward:
      controller_.go_forward();
      break;
    case WindowCommand::reload:
      controller_.reload();
      break;
    case WindowCommand::print:
      print(nullptr);
      break;
    case WindowCommand::find:
      find_.open();
      break;
    case WindowCommand::undo:
      webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_UNDO);
      break;
    case WindowCommand::redo:
      webkit_web_view_execute_editing_command(view_, WEBKIT_EDITING_COMMAND_REDO);
      break;
    case WindowCommand::full_screen:
      if (full_screen_)
        gtk_window_unfullscreen(GTK_WINDOW(window_));
      else
        gtk_window_fullscreen(GTK_WINDOW(window_));
      break;
    case WindowCommand::close:
      // As the title bar's close button: the window's delete-event decides.
      gtk_window_close(GTK_WINDOW(window_));
      break;
    case WindowCommand::quit:
      actions_.quit();
      break;
  }
}

// window.print() comes here too, so that its dialog is the one the window knows about.
gboolean WindowCommands::on_print_request(WebKitWebView*, WebKitPrintOperation* operation,
                                          gpointer self) {
  static_cast<WindowCommands*>(self)->print(operation);
  return TRUE;
}

// The toolkit's print dialog, modal over the window; the page waits meanwhile and the window
// must not take that wait for a hang.
void WindowCommands::print(WebKitPrintOperation* asked) {
  if (asked != nullptr && !dialogs_.scripted_print_may_open()) return;
  auto operation = asked != nullptr
                       ? GObjectPtr<WebKitPrintOperation>::share(asked)
                       : GObjectPtr<WebKitPrintOperation>::adopt(webkit_print_operation_new(view_));
  actions_.modal_dialog(true);
  g_log("quorvel", G_LOG_LEVEL_DEBUG, "print dialog shown");
  // The dialog runs a loop of its own, in which the window may be closed and this object
  // deleted.
  std::weak_ptr<bool> alive = alive_;
  webkit_print_operation_run_dialog(operation.get(), GTK_WINDOW(window_));
  g_log("quorvel", G_LOG_LEVEL_DEBUG, "print dialog closed");
  if (!alive.lock()) return;
  actions_.modal_dialog(false);
  if (asked != nullptr) dialogs_.scripted_print_closed();
}

}  // namespace shell::gtk
