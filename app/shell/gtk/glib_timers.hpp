#pragma once

#include <glib.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

namespace shell::gtk {

// One-shot timers on the GLib main loop for a policy's backend (the recovery's, the
// closing's): each fires once after its delay unless cancelled, and those still pending are
// cancelled when the owner goes. Main thread only.
class GlibTimers {
 public:
  using Id = std::uint64_t;  // 0 is never an id

  GlibTimers() = default;
  ~GlibTimers() { clear(); }
  GlibTimers(const GlibTimers&) = delete;
  GlibTimers& operator=(const GlibTimers&) = delete;

  Id start(std::chrono::milliseconds delay, std::function<void()> fire);
  void cancel(Id id);
  void clear();

 private:
  struct Pending {
    GlibTimers* owner;
    Id id;
    std::function<void()> fire;
  };
  static gboolean on_timer(gpointer pending);

  Id next_ = 1;
  std::map<Id, guint> sources_;
};

}  // namespace shell::gtk
