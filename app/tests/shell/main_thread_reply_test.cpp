// What the web view's bridge relies on to answer a page: whichever thread settles the
// call, the answer is given, and what it holds is released, on the main thread.
#include "shell/main_thread_reply.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "shell/fake_runtime.hpp"
#include "shell/unique_function.hpp"
#include "shell/worker_pool.hpp"

namespace shell {
namespace {

// Records the thread that releases it.
struct Held {
  std::atomic<int>* released_elsewhere;
  std::thread::id main;
  ~Held() {
    if (std::this_thread::get_id() != main) ++*released_elsewhere;
  }
};

TEST(MainThreadReply, AnswersFromAnyThreadArriveOnTheMainThreadOnce) {
  constexpr int kCalls = 200;
  FakeRuntime runtime;
  const auto main = std::this_thread::get_id();
  std::atomic<int> released_elsewhere{0};
  std::mutex mutex;
  std::vector<std::pair<Reply, bool>> answers;  // reply, given on the main thread

  auto responder = [&](int) {
    auto held = std::make_unique<Held>(Held{&released_elsewhere, main});
    return main_thread_responder(
        [&runtime](UniqueFunction<void()> task) { return runtime.post(std::move(task)); },
        [&runtime] { return runtime.is_main_thread(); },
        [&, held = std::move(held)](const Reply& reply) {
          std::lock_guard lock(mutex);
          answers.emplace_back(reply, std::this_thread::get_id() == main);
          if (answers.size() == kCalls) runtime.quit(0);
        });
  };

  WorkerPool pool(4);
  std::vector<std::shared_ptr<Responder>> pending;
  for (int i = 0; i < kCalls; ++i) pending.push_back(std::make_shared<Responder>(responder(i)));
  for (int i = 0; i < kCalls; ++i) {
    pool.submit([i, settle = pending[i]]() mutable {
      if (i % 3 == 0) settle->resolve(Json(i));
      if (i % 3 == 1) settle->reject("no");
      settle.reset();  // the third kind is dropped unsettled: it rejects
    });
  }
  pending.clear();
  // The main thread's loop delivers every answer, then ends.
  EXPECT_EQ(runtime.run([] {}), 0);
  pool.stop();

  ASSERT_EQ(answers.size(), static_cast<std::size_t>(kCalls));
  int resolved = 0;
  for (const auto& [reply, on_main] : answers) {
    EXPECT_TRUE(on_main);
    if (reply) ++resolved;
  }
  EXPECT_EQ(resolved, (kCalls + 2) / 3);
  EXPECT_EQ(released_elsewhere, 0);
}

TEST(MainThreadReply, OnTheMainThreadTheAnswerIsGivenAtOnce) {
  FakeRuntime runtime;
  std::optional<Reply> got;
  auto responder = main_thread_responder(
      [&runtime](UniqueFunction<void()> task) { return runtime.post(std::move(task)); },
      [&runtime] { return runtime.is_main_thread(); }, [&got](const Reply& reply) { got = reply; });
  responder.resolve(Json("now"));
  EXPECT_EQ(got, Reply("\"now\""));
}

}  // namespace
}  // namespace shell
