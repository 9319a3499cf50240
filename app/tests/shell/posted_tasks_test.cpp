// The main thread's queue of posted tasks, as both backends' loops drain it.
#include "shell/posted_tasks.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace shell {
namespace {

using Queued = PostedTasks::Queued;

TEST(PostedTasks, OneDrainIsScheduledAtATimeAndRunsTheTasksInOrder) {
  PostedTasks tasks;
  std::vector<int> ran;
  EXPECT_EQ(tasks.push([&ran] { ran.push_back(1); }), Queued::schedule);
  EXPECT_EQ(tasks.push([&ran] { ran.push_back(2); }), Queued::waiting);
  tasks.drain();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_EQ(tasks.push([&ran] { ran.push_back(3); }), Queued::schedule) << "the drain is over";
  tasks.drain();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

// A task that posts another does not run it in the same drain: the loop gets its turn.
TEST(PostedTasks, ATaskPostedWhileDrainingWaitsForTheNextDrain) {
  PostedTasks tasks;
  std::vector<std::string> ran;
  Queued inner = Queued::refused;
  tasks.push([&] {
    ran.push_back("outer");
    inner = tasks.push([&ran] { ran.push_back("inner"); });
  });
  tasks.drain();
  EXPECT_EQ(inner, Queued::schedule);
  EXPECT_EQ(ran, (std::vector<std::string>{"outer"}));
  tasks.drain();
  EXPECT_EQ(ran, (std::vector<std::string>{"outer", "inner"}));
}

// Once closed, nothing is taken, and what was queued is let go of unrun (its waiter learns so
// from the task's end), even when letting go of it posts again.
TEST(PostedTasks, ClosingRefusesTasksAndDropsTheQueuedOnesUnrun) {
  PostedTasks tasks;
  auto owned = std::make_shared<int>(7);
  std::weak_ptr<int> watched = owned;
  bool ran = false;
  Queued posted_while_dropped = Queued::schedule;
  struct PostsWhenDropped {
    PostedTasks* tasks;
    Queued* outcome;
    ~PostsWhenDropped() {
      *outcome = tasks->push([] {});
    }
  };
  tasks.push([owned = std::move(owned), &ran] { ran = true; });
  tasks.push([guard = std::make_shared<PostsWhenDropped>(&tasks, &posted_while_dropped)] {});
  tasks.close();
  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(posted_while_dropped, Queued::refused);
  EXPECT_EQ(tasks.push([&ran] { ran = true; }), Queued::refused);
  tasks.drain();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace shell
