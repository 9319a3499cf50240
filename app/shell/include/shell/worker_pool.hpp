#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace shell {

// A small fixed pool for the commands that talk to the network. It is stopped by its owner
// on the main thread: a pool can never be stopped (or freed) from one of its own tasks.
class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads = 4);
  ~WorkerPool();  // stops the pool
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task; once the pool has stopped, the task is dropped at once and false returned.
  bool submit(std::function<void()> task);
  // Drops the tasks that have not started, waits for the running ones and joins every
  // thread. Later calls do nothing.
  void stop();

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
