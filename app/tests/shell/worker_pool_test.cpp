#include "shell/worker_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "support/eventually.hpp"

namespace shell {
namespace {

using namespace std::chrono_literals;

// Counts how many of its copies' owners let go of it, wherever that happens.
struct DropCounter {
  std::shared_ptr<std::atomic<int>> drops = std::make_shared<std::atomic<int>>(0);
  struct Guard {
    explicit Guard(std::shared_ptr<std::atomic<int>> counter) : drops(std::move(counter)) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard() { ++*drops; }
    std::shared_ptr<std::atomic<int>> drops;
  };
  std::shared_ptr<Guard> guard() const { return std::make_shared<Guard>(drops); }
};

// Lets the running task end once the pool refuses new work, which shows that stop has begun;
// lets it end all the same when that never comes, so stop returns and the failure is told.
std::thread release_once_refused(WorkerPool& pool, std::promise<void>& release) {
  return std::thread([&pool, &release] {
    EXPECT_TRUE(quorvel::testing::eventually([&] { return !pool.submit([] {}); }))
        << "the pool still took new work " << quorvel::testing::kEventBound.count()
        << " s after stop began";
    release.set_value();
  });
}

TEST(WorkerPool, StopWaitsForTheRunningTaskDropsTheQueuedOnesAndRefusesNewOnes) {
  WorkerPool pool(1);
  std::promise<void> started;
  std::promise<void> release;
  std::atomic<bool> first_finished{false};
  ASSERT_TRUE(pool.submit([&, go = release.get_future().share()] {
    started.set_value();
    go.wait();
    first_finished = true;
  }));
  if (started.get_future().wait_for(quorvel::testing::kEventBound) != std::future_status::ready) {
    release.set_value();
    FAIL() << "the pool did not start the first task";
  }

  DropCounter queued;
  std::atomic<int> queued_ran{0};
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(pool.submit([&, keep = queued.guard()] { ++queued_ran; }));

  // Once submit is refused, stop has begun; only then may the running task end.
  std::thread releaser = release_once_refused(pool, release);
  pool.stop();
  releaser.join();

  EXPECT_TRUE(first_finished) << "stop returned before the running task ended";
  EXPECT_EQ(queued_ran, 0);
  EXPECT_EQ(*queued.drops, 3) << "every queued task was dropped";
  DropCounter late;
  EXPECT_FALSE(pool.submit([keep = late.guard()] {}));
  EXPECT_EQ(*late.drops, 1) << "a refused task is dropped at once";
  pool.stop();  // a second stop does nothing
}

TEST(WorkerPool, StopCanFinishTheQueuedTasksInOrderFirst) {
  // The ordered file worker: what the page asked for before the end is written, not dropped.
  WorkerPool pool(1);
  std::promise<void> release;
  ASSERT_TRUE(pool.submit([go = release.get_future().share()] { go.wait(); }));
  std::vector<int> ran;  // only the pool's one thread touches it until stop returns
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(pool.submit([&ran, i] { ran.push_back(i); }));
  std::thread releaser = release_once_refused(pool, release);
  pool.stop(WorkerPool::Pending::run);
  releaser.join();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
  DropCounter late;
  EXPECT_FALSE(pool.submit([keep = late.guard()] {}));
  EXPECT_EQ(*late.drops, 1);
}

TEST(WorkerPool, TasksRunOnThePoolsThreadsUntilTheEnd) {
  constexpr int kTasks = 200;
  std::atomic<int> ran{0};
  std::atomic<int> on_caller{0};
  const auto caller = std::this_thread::get_id();
  {
    WorkerPool pool(4);
    std::vector<std::future<void>> done;
    for (int i = 0; i < kTasks; ++i) {
      auto finished = std::make_shared<std::promise<void>>();
      done.push_back(finished->get_future());
      pool.submit([&, finished] {
        if (std::this_thread::get_id() == caller) ++on_caller;
        ++ran;
        finished->set_value();
      });
    }
    for (auto& one : done) one.wait();
  }
  EXPECT_EQ(ran, kTasks);
  EXPECT_EQ(on_caller, 0);
}

TEST(WorkerPoolDeath, ATaskThatStopsItsOwnPoolEndsTheProgramAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Joining itself, or going back to a pool that its own stop freed, would be undefined.
  EXPECT_DEATH(
      {
        auto pool = std::make_shared<WorkerPool>(2);
        std::promise<void> never;
        pool->submit([pool] { pool->stop(); });
        never.get_future().wait_for(10s);
      },
      "worker pool stopped from one of its own tasks");
}

}  // namespace
}  // namespace shell
