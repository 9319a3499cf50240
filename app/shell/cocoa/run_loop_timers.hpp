// One-shot timers on the main run loop for a policy's backend (the recovery's, the
// closing's), in the common modes so they also fire while a window is being resized or a
// menu is open. Those still pending are invalidated when the owner goes. Main thread only.
#pragma once

#import <Foundation/Foundation.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

#include "objc_ptr.hpp"

namespace shell::cocoa {

class RunLoopTimers {
 public:
  using Id = std::uint64_t;  // 0 is never an id

  RunLoopTimers() = default;
  ~RunLoopTimers() { clear(); }
  RunLoopTimers(const RunLoopTimers&) = delete;
  RunLoopTimers& operator=(const RunLoopTimers&) = delete;

  Id start(std::chrono::milliseconds delay, std::function<void()> fire);
  void cancel(Id id);
  void clear();

  // Called by a timer's target when it fires.
  void fired(Id id);

 private:
  struct Pending {
    ObjcPtr<NSTimer*> timer;
    std::function<void()> fire;
  };

  Id next_ = 1;
  std::map<Id, Pending> timers_;
};

}  // namespace shell::cocoa
