#pragma once

#include <deque>
#include <mutex>

#include "shell/unique_function.hpp"

namespace shell {

// Tasks handed to the main thread from any thread, run there in the order they came, the
// queue a backend's loop drains. One drain is scheduled at a time; once the loop has ended,
// the queue takes nothing more, so a caller that waits for its task learns at once that it
// will never run.
class PostedTasks {
 public:
  enum class Queued {
    refused,   // the loop has ended
    waiting,   // a drain is already scheduled and will run it
    schedule,  // the caller schedules a drain on its loop
  };

  Queued push(UniqueFunction<void()> task);
  // Runs every task queued so far (main thread); tasks they post wait for the next drain.
  void drain();
  // Takes nothing more; the tasks still queued are dropped, outside the lock (dropping one
  // may settle what waits for it, which may post).
  void close();

 private:
  std::mutex mutex_;
  std::deque<UniqueFunction<void()>> tasks_;
  bool drain_scheduled_ = false;
  bool ended_ = false;
};

}  // namespace shell
