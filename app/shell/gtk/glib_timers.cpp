/*
 * Runs each callback once from a GLib timeout source, with sources_ mapping the ids still pending
 * to their sources.
 */
#include "glib_timers.hpp"

namespace shell::gtk {

GlibTimers::Id GlibTimers::start(std::chrono::milliseconds delay, std::function<void()> fire) {
  Id id = next_++;
  auto* pending = new Pending{this, id, std::move(fire)};
  // GLib deletes the Pending when its source goes, whether it fired or was removed.
  sources_[id] =
      g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), on_timer, pending,
                         [](gpointer data) { delete static_cast<Pending*>(data); });
  return id;
}

void GlibTimers::cancel(Id id) {
  auto found = sources_.find(id);
  if (found == sources_.end()) return;
  g_source_remove(found->second);
  sources_.erase(found);
}

void GlibTimers::clear() {
  for (auto& [id, source] : sources_) g_source_remove(source);
  sources_.clear();
}

// What fires may destroy the owner: nothing of it is touched afterwards.
gboolean GlibTimers::on_timer(gpointer data) {
  auto& pending = *static_cast<Pending*>(data);
  // Erased before the call, so a callback that cancels its own id or clears the timers does not
  // remove the running source.
  pending.owner->sources_.erase(pending.id);
  auto fire = std::move(pending.fire);
  fire();
  return G_SOURCE_REMOVE;
}

}  // namespace shell::gtk
