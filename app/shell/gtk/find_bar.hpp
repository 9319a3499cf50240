#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "gobject_ptr.hpp"

namespace shell::gtk {

// The bar above the web view that finds text in the page (WebKitFindController): shown by
// Ctrl+F, searches as the user types, Enter and Shift+Enter go to the next and previous
// match, Escape closes it and clears the highlights. The window's widget tree owns it.
class FindBar {
 public:
  explicit FindBar(WebKitWebView* view);
  ~FindBar();
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  GtkWidget* widget() const { return bar_.get(); }
  // Shows the bar with its text selected, ready for typing.
  void open();

 private:
  static void on_changed(GtkSearchEntry* entry, gpointer self);
  static void on_next(GtkSearchEntry* entry, gpointer self);
  static void on_previous(GtkSearchEntry* entry, gpointer self);
  static void on_shown(GObject* bar, GParamSpec* property, gpointer self);
  static void on_counted(WebKitFindController* finder, guint count, gpointer self);
  static void on_not_found(WebKitFindController* finder, gpointer self);
  static gboolean on_key(GtkWidget* entry, GdkEventKey* event, gpointer self);

  WebKitFindController* finder_;  // the web view's own
  GObjectPtr<GtkWidget> bar_;     // a reference of its own, as the hang bar keeps
  GtkWidget* entry_;
  GtkWidget* count_;
};

}  // namespace shell::gtk
