/*
 * Queues tasks under a lock for a drain that runs them in order. A push asks for a drain to be
 * scheduled only when none is pending, and is refused after close.
 */
#include "shell/posted_tasks.hpp"

#include <utility>

namespace shell {

PostedTasks::Queued PostedTasks::push(UniqueFunction<void()> task) {
  std::lock_guard lock(mutex_);
  if (ended_) return Queued::refused;
  tasks_.push_back(std::move(task));
  return std::exchange(drain_scheduled_, true) ? Queued::waiting : Queued::schedule;
}

void PostedTasks::drain() {
  std::deque<UniqueFunction<void()>> tasks;
  {
    std::lock_guard lock(mutex_);
    tasks.swap(tasks_);
    drain_scheduled_ = false;
  }
  // Run without the lock, so a task may push; with the flag already reset, that push schedules
  // another drain.
  for (auto& task : tasks) task();
}

void PostedTasks::close() {
  // Declared outside the locked block, so the dropped tasks are destroyed after the lock is
  // released.
  std::deque<UniqueFunction<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    dropped.swap(tasks_);
  }
}

}  // namespace shell
