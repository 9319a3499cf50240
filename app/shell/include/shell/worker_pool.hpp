#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace shell {

// A small fixed pool of threads taking tasks first come, first served. With one thread it
// runs its tasks one after another in the order they were submitted. It is stopped by its
// owner on the main thread: a pool can never be stopped (or freed) from one of its own tasks.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads = 4);
  ~WorkerPool();  // stops the pool
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task; once the pool has stopped, the task is dropped at once and false returned.
  bool submit(std::function<void()> task);

  // What stop() does with the tasks that have not started.
  enum class Pending { drop, run };
  // Stops taking tasks, drops or runs those not started yet, waits for the running ones
  // and joins every thread. Later calls do nothing.
  void stop(Pending pending = Pending::drop);

 private:
  void work();
  bool is_own_thread() const;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace shell
