#pragma once

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "gobject_ptr.hpp"
#include "shell/download.hpp"

namespace shell::gtk {

enum class DownloadAction { cancel, open, show_in_folder, dismiss };

// The downloads' notices above the web view, beside the not-responding bar: one row per
// download, its name and how far it is with "Cancel" while it runs; "Open" and "Show in
// folder" once it has arrived; the reason when it did not. A finished or failed row stays
// until dismissed (its close button) or until newer ones push it out. Blocks nothing.
class DownloadBar {
 public:
  using Chosen = std::function<void(std::uint64_t id, DownloadAction action)>;

  explicit DownloadBar(Chosen chosen);
  ~DownloadBar();
  DownloadBar(const DownloadBar&) = delete;
  DownloadBar& operator=(const DownloadBar&) = delete;

  GtkWidget* widget() const { return column_.get(); }
  // Shows the download's row as `status` says, adding it when new.
  void show(std::uint64_t id, const DownloadStatus& status);
  void remove(std::uint64_t id);

 private:
  struct Row;
  static void on_response(GtkInfoBar* bar, gint response, gpointer row);

  void make_room();

  GObjectPtr<GtkWidget> column_;
  Chosen chosen_;
  std::map<std::uint64_t, std::unique_ptr<Row>> rows_;  // oldest first
};

}  // namespace shell::gtk
