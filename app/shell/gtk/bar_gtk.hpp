#pragma once

#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <vector>

#include "gobject_ptr.hpp"
#include "shell/bar.hpp"

namespace shell::gtk {

// The window's bar drawn in GTK, above the web view: one GtkInfoBar per row of the model,
// its texts, a progress bar and its buttons left to right, each named for screen readers
// (ATK), and the model told which row has the keyboard focus. The rows sit in a scrolled area that
// never takes more than a third of the window and asks for no height of its own, so the window
// never grows for it. F6 takes the keyboard from the page to the bar's first control and back;
// Shift+F6 too. Main thread only.
class GtkBar : public BarView {
 public:
  GtkBar();
  ~GtkBar() override;
  GtkBar(const GtkBar&) = delete;
  GtkBar& operator=(const GtkBar&) = delete;

  GtkWidget* widget() const { return scrolled_.get(); }
  WindowBar& model() { return model_; }
  // Places the bar in `column` of `window`, above `page`, and takes F6 there.
  void place(GtkWindow* window, GtkWidget* column, GtkWidget* page);

  void render(const BarModel& model) override;

 private:
  struct Press {
    GtkBar* owner;
    BarRowId row;
    int choice;
  };
  struct Row {
    GObjectPtr<GtkWidget> held;  // the GtkInfoBar, which the window may destroy first
    GtkWidget* text = nullptr;
    GtkWidget* detail = nullptr;
    GtkWidget* progress = nullptr;
    GtkWidget* line = nullptr;  // the row's content, buttons at its end
    std::vector<BarButton> buttons;
    std::vector<GObjectPtr<GtkWidget>> button_widgets;  // held: the window may go first
    std::vector<std::unique_ptr<Press>> presses;
  };
  static void on_clicked(GtkButton* button, gpointer press);
  static void on_destroyed(GtkWidget* scrolled, gpointer self);
  static void on_column_allocated(GtkWidget* column, GdkRectangle* allocation, gpointer self);
  static gboolean on_key(GtkWidget* window, GdkEventKey* event, gpointer self);
  static void on_set_focus(GtkWindow* window, GtkWidget* focus, gpointer self);
  static gboolean tell_focus(gpointer self);

  Row make_row();
  void update(Row& shown, const BarRow& row);
  void set_buttons(Row& shown, const BarRow& row);
  void forget(Row& row);
  bool switch_focus();

  GObjectPtr<GtkWidget> scrolled_;
  GtkWidget* rows_box_ = nullptr;
  GtkWindow* window_ = nullptr;
  GtkWidget* column_ = nullptr;
  GtkWidget* page_ = nullptr;
  std::map<BarRowId, Row> rows_;
  bool destroyed_ = false;  // the window took the widgets with it
  guint focus_source_ = 0;  // the model hears of a focus change once the loop is back
  WindowBar model_{*this};
};

}  // namespace shell::gtk
