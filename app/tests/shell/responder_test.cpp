#include <gtest/gtest.h>

#include <latch>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "shell/invocation.hpp"
#include "shell/worker_pool.hpp"

namespace shell {
namespace {

// "[i]", built by appending: GCC 12 warns falsely (-Wrestrict) about `"[" + std::string` in
// an optimised build.
std::string in_brackets(int i) {
  std::string text = "[";
  text += std::to_string(i);
  text += ']';
  return text;
}

// Responders made on this thread and answered, dropped or moved on the pool's threads, the
// way commands that run as tasks answer: every one settles exactly once, with its answer.
TEST(Responder, SettlesExactlyOnceWhereverItIsAnsweredOrDropped) {
  constexpr int kResponders = 300;
  std::mutex mutex;
  std::map<int, std::vector<Reply>> replies;
  {
    WorkerPool pool(4);
    std::latch finished(kResponders);
    for (int i = 0; i < kResponders; ++i) {
      auto responder = std::make_shared<Responder>([&mutex, &replies, i](Reply reply) {
        std::lock_guard lock(mutex);
        replies[i].push_back(std::move(reply));
      });
      pool.submit([i, responder, &finished] {
        switch (i % 4) {
          case 0:
            responder->resolve(Json{{"n", i}});
            responder->reject("ignored: already settled");
            break;
          case 1:
            responder->reject("no " + std::to_string(i));
            break;
          case 2: {
            Responder moved = std::move(*responder);  // dropped unsettled, here
            break;
          }
          default: {
            Responder replaced([](Reply) {});
            replaced = std::move(*responder);
            replaced.resolve_json_text(in_brackets(i));
          }
        }
        finished.count_down();
      });
    }
    finished.wait();  // a stopping pool would drop the tasks that have not started
  }
  ASSERT_EQ(replies.size(), static_cast<std::size_t>(kResponders));
  for (const auto& [i, got] : replies) {
    ASSERT_EQ(got.size(), 1u) << "responder " << i;
    switch (i % 4) {
      case 0:
        EXPECT_EQ(got[0], Reply(R"({"n":)" + std::to_string(i) + "}"));
        break;
      case 1:
        EXPECT_EQ(got[0], Reply(std::unexpected("no " + std::to_string(i))));
        break;
      case 2:
        EXPECT_EQ(got[0],
                  Reply(std::unexpected(std::string("the command ended without an answer"))));
        break;
      default:
        EXPECT_EQ(got[0], Reply(in_brackets(i)));
    }
  }
}

}  // namespace
}  // namespace shell
