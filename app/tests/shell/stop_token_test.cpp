#include <gtest/gtest.h>

#include <thread>

#include "shell/stop_token.hpp"

namespace shell {
namespace {

TEST(StopToken, SharesOneFlagBetweenSourceCopiesAndTokens) {
  EXPECT_FALSE(StopToken().stop_requested());  // a token of no source never stops
  EXPECT_FALSE(StopToken().stop_possible());

  StopSource source;
  StopSource copy = source;
  StopToken token = source.get_token();
  EXPECT_TRUE(token.stop_possible());
  EXPECT_FALSE(token.stop_requested());
  EXPECT_FALSE(copy.stop_requested());

  EXPECT_TRUE(copy.request_stop());
  EXPECT_FALSE(source.request_stop());  // already stopped through the copy
  EXPECT_TRUE(token.stop_requested());
  EXPECT_TRUE(source.stop_requested());
  EXPECT_TRUE(source.get_token().stop_requested());

  StopSource moved = std::move(source);
  EXPECT_TRUE(moved.stop_requested());
  EXPECT_FALSE(source.request_stop());  // NOLINT(bugprone-use-after-move): no flag left
}

// A worker that polls its token, as a service call does, sees the stop made on another
// thread and ends; TSan checks the flag's ordering.
TEST(StopToken, StopsWorkOnAnotherThread) {
  StopSource source;
  int work_done_before_stop = 0;
  std::thread worker([token = source.get_token(), &work_done_before_stop] {
    while (!token.stop_requested()) std::this_thread::yield();
    work_done_before_stop = 1;
  });
  source.request_stop();
  worker.join();
  EXPECT_EQ(work_done_before_stop, 1);
}

}  // namespace
}  // namespace shell
