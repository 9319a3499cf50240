#pragma once

#include <webkit2/webkit2.h>

#include "shell/navigation_gestures.hpp"
#include "shell/window_controller.hpp"

namespace shell::gtk {

// Turns a web view's policy questions about navigations and new windows into calls on the
// window's controller and gives the engine its answers, at once or once a held decision is
// settled; the main frame's responses from places the window may not show are dropped there.
// Lives as long as its web view. Downloads are left to the other handlers of decide-policy;
// whether the user's gesture started each navigation, of any frame, is kept in `gestures`
// for them, since WebKitGTK tells a download only its address.
class GtkNavigation {
 public:
  // `gestures`: the window's, which outlives this object.
  GtkNavigation(WebKitWebView* view, WindowController& controller, NavigationGestures& gestures);
  ~GtkNavigation();
  GtkNavigation(const GtkNavigation&) = delete;
  GtkNavigation& operator=(const GtkNavigation&) = delete;

 private:
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);

  WebKitWebView* view_;
  WindowController& controller_;
  NavigationGestures& gestures_;
};

}  // namespace shell::gtk
