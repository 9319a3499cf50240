#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "gobject_ptr.hpp"
#include "shell/view_recovery.hpp"

namespace shell::gtk {

// The bar above the web view that offers "Wait" and "Reload" for a page that does not
// answer. It blocks nothing: the window, its title bar and the bar's own buttons go on
// working while the page is stuck. Alt+W and Alt+R choose from the keyboard. The window's
// widget tree owns the bar; it is hidden until offered.
class HangBar {
 public:
  explicit HangBar(std::function<void(HangChoice)> chosen);
  ~HangBar();
  HangBar(const HangBar&) = delete;
  HangBar& operator=(const HangBar&) = delete;

  GtkWidget* widget() const { return bar_.get(); }
  void set_shown(bool shown);

 private:
  static void on_response(GtkInfoBar* bar, gint response, gpointer self);

  GObjectPtr<GtkWidget> bar_;  // a reference of its own, so the bar outlives nothing it calls
  std::function<void(HangChoice)> chosen_;
};

}  // namespace shell::gtk
