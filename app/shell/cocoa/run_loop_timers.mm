#include "run_loop_timers.hpp"

// Calls back its owner's timer; the timer retains it, the owner invalidates the timer.
@interface QVRunLoopTimerTarget : NSObject {
 @public
  shell::cocoa::RunLoopTimers* owner;
  shell::cocoa::RunLoopTimers::Id timer_id;
}
- (void)fire:(NSTimer*)timer;
@end

@implementation QVRunLoopTimerTarget

- (void)fire:(NSTimer*)timer {
  (void)timer;
  owner->fired(timer_id);
}

@end

namespace shell::cocoa {

RunLoopTimers::Id RunLoopTimers::start(std::chrono::milliseconds delay,
                                       std::function<void()> fire) {
  // Not called `id`, which would hide Objective-C's type of that name (and so `nil`).
  Id number = next_++;
  QVRunLoopTimerTarget* target = [[[QVRunLoopTimerTarget alloc] init] autorelease];
  target->owner = this;
  target->timer_id = number;
  NSTimeInterval seconds = static_cast<double>(delay.count()) / 1000.0;
  NSTimer* timer = [NSTimer timerWithTimeInterval:seconds
                                           target:target
                                         selector:@selector(fire:)
                                         userInfo:nil
                                          repeats:NO];
  [[NSRunLoop mainRunLoop] addTimer:timer forMode:NSRunLoopCommonModes];
  timers_.emplace(number, Pending{ObjcPtr<NSTimer*>::share(timer), std::move(fire)});
  return number;
}

void RunLoopTimers::cancel(Id id) {
  auto found = timers_.find(id);
  if (found == timers_.end()) return;
  [found->second.timer.get() invalidate];
  timers_.erase(found);
}

void RunLoopTimers::clear() {
  for (auto& [id, pending] : timers_) [pending.timer.get() invalidate];
  timers_.clear();
}

// What fires may destroy the owner: nothing of it is touched afterwards.
void RunLoopTimers::fired(Id id) {
  auto found = timers_.find(id);
  if (found == timers_.end()) return;
  auto fire = std::move(found->second.fire);
  timers_.erase(found);
  fire();
}

}  // namespace shell::cocoa
