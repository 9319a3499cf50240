// The application ends on the main thread, whoever answers last, and nothing it owns keeps
// it alive.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "app_config.hpp"
#include "commands.hpp"
#include "desktop/deep_link.hpp"
#include "lib.hpp"
#include "loopback.hpp"
#include "plugins/deep_link.hpp"
#include "plugins/single_instance.hpp"
#include "shell/builder.hpp"
#include "shell/core.hpp"
#include "shell/fake_runtime.hpp"
#include "support/eventually.hpp"
#include "support/fake_app.hpp"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// Remembers the thread that destroyed the backend.
class WatchedRuntime : public shell::FakeRuntime {
 public:
  // The promise is shared with the fixture, so the recorded thread can still be read once the
  // runtime that wrote it is gone.
  explicit WatchedRuntime(std::shared_ptr<std::promise<std::thread::id>> destroyed)
      : destroyed_(std::move(destroyed)) {}
  // A promise takes one value, and a second set_value would throw out of this destructor and end
  // the program, so one promise serves a single runtime.
  ~WatchedRuntime() override { destroyed_->set_value(std::this_thread::get_id()); }

 private:
  std::shared_ptr<std::promise<std::thread::id>> destroyed_;
};

// A test builds an application around a WatchedRuntime, ends it with app.reset() at a chosen
// point, and then asks destroyer() which thread freed the backend. The fixture keeps just a plain
// pointer to the runtime, so the fixture itself does not prolong its life.
class AppLifetime : public ::testing::Test {
 protected:
  // Runs before the application is built, so that files go under the test's own directory; the
  // last argument, 1, replaces values already set in the environment.
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", dirs_.path().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", dirs_.path().c_str(), 1);
  }
  // Call this once per test: a second runtime would report to the same promise. The pointer is
  // taken before the runtime moves into the builder, and it dangles once the application has been
  // destroyed.
  shell::Builder builder() {
    auto runtime = std::make_unique<WatchedRuntime>(destroyed_);
    runtime_ = runtime.get();
    return shell::Builder(std::move(runtime));
  }
  // Invokes as the packaged page would.
  void invoke(const std::string& command, shell::Payload payload, shell::Responder responder) {
    // Goes through the runtime's host, so it may be used between a successful build and
    // app.reset(), not after.
    runtime_->host()->invoke_from_page(shell::Sender{"quorvel-page://localhost/index.html", true},
                                       command, std::move(payload), std::move(responder));
  }
  // The thread that destroyed the backend; fails when it was not destroyed at all.
  std::thread::id destroyer() {
    // get_future() works once per promise, so a test can call destroyer() a single time.
    auto destroyed = destroyed_->get_future();
    // The zero wait does not block: the backend must already be gone when app.reset() has
    // returned. If it is not, the default id returned below equals that of no running thread, so
    // the caller's comparison fails too instead of hanging.
    EXPECT_EQ(destroyed.wait_for(0s), std::future_status::ready) << "the backend was not freed";
    return destroyed.wait_for(0s) == std::future_status::ready ? destroyed.get()
                                                               : std::thread::id();
  }

  testing::TempDir dirs_;
  WatchedRuntime* runtime_ = nullptr;
  std::shared_ptr<std::promise<std::thread::id>> destroyed_ =
      std::make_shared<std::promise<std::thread::id>>();
};

TEST_F(AppLifetime, EndsOnTheMainThreadWhenATaskAnswersLast) {
  std::promise<void> release;
  // A shared future can be copied, first into the handler and from there into the task.
  auto go = release.get_future().share();
  auto started = std::make_shared<std::promise<void>>();
  auto running = started->get_future();
  auto built = builder()
                   .invoke_handler([go, started](shell::Invocation& invocation) {
                     // The handler has the invocation by reference, while the task runs on after
                     // the handler returns, so the responder is moved out into storage that the
                     // task owns.
                     auto responder =
                         std::make_shared<shell::Responder>(std::move(invocation.responder));
                     invocation.app.spawn([go, started, responder] {
                       started->set_value();
                       go.wait();
                       // Gives the main thread time to get into app.reset(), so that the answer
                       // comes while the application is ending.
                       std::this_thread::sleep_for(50ms);
                       responder->resolve(shell::Json("late"));
                     });
                     return true;
                   })
                   .build(config::shell_config());
  ASSERT_TRUE(built) << built.error();
  // The optional lets the test destroy the application at a chosen line rather than at the end of
  // the scope.
  std::optional<shell::App> app(std::move(*built));
  auto weak = app->handle().weak();
  std::promise<shell::Reply> answer;
  invoke("slow", shell::Json::object(),
         shell::Responder([&answer](shell::Reply reply) { answer.set_value(std::move(reply)); }));

  running.wait();  // a task that has not started when the application ends is dropped
  release.set_value();
  app.reset();  // waits for the task, which answers after this thread let go

  // The reply holds JSON text, so the string late arrives with its quotes.
  EXPECT_EQ(answer.get_future().get(), shell::Reply("\"late\""));
  EXPECT_FALSE(weak.lock().has_value());
  EXPECT_EQ(destroyer(), std::this_thread::get_id());
}

TEST_F(AppLifetime, FileCommandsQueuedBeforeTheEndAreCarriedOutAndAnswered) {
  std::promise<void> release;
  auto built = builder()
                   .invoke_handler([go = release.get_future().share()](shell::Invocation& call) {
                     if (call.command != "hold_files") return dispatch(call);
                     call.app.spawn_ordered([go] { go.wait(); });
                     call.responder.resolve(shell::Json(nullptr));
                     return true;
                   })
                   .build(config::shell_config());
  ASSERT_TRUE(built) << built.error();
  std::optional<shell::App> app(std::move(*built));
  auto weak = app->handle().weak();
  invoke("hold_files", shell::Json::object(), shell::Responder([](shell::Reply) {}));
  std::promise<shell::Reply> saved;
  invoke("save_session", shell::Json{{"token", "t"}, {"email", "e"}},
         shell::Responder([&saved](shell::Reply reply) { saved.set_value(std::move(reply)); }));

  // The file worker is let go only once the clean-up has begun: it then refuses new work. It
  // is let go all the same when that never comes, so the failure is reported, not a hang.
  std::thread releaser([&] {
    const bool refused = testing::eventually([&] {
      auto probe = std::make_shared<int>();
      if (auto app = weak.lock()) app->spawn_ordered([probe] {});
      return probe.use_count() == 1;  // refused and dropped at once
    });
    EXPECT_TRUE(refused) << "the file worker still took new work " << testing::kEventBound.count()
                         << " s after the clean-up began";
    release.set_value();
  });
  app.reset();
  releaser.join();

  EXPECT_EQ(saved.get_future().get(), shell::Reply("null"));
  EXPECT_TRUE(std::filesystem::exists(dirs_.path() / config::kIdentifier / "session.json"));
  EXPECT_EQ(destroyer(), std::this_thread::get_id());
}

TEST_F(AppLifetime, ServiceCallsInProgressGiveUpWhenTheApplicationEnds) {
  // A service that takes the requests and never answers: the end must not wait for the
  // client's time limits, which would keep the program running, window gone, for a minute.
  testing::RawServer silent("");
  const std::string api_url = silent.url("/api");
  auto built = builder().invoke_handler(command_handler({}, api_url)).build(config::shell_config());
  ASSERT_TRUE(built) << built.error();
  std::optional<shell::App> app(std::move(*built));
  const shell::Payload calls[] = {
      shell::Json{{"args", {{"apiUrl", api_url}, {"path", "me"}, {"method", "GET"}}}},
      shell::Json{{"apiUrl", api_url}, {"platform", "linux-x86_64"}, {"current", "0.1.0"}},
  };
  std::promise<shell::Reply> fetched;
  std::promise<shell::Reply> checked;
  invoke("api_fetch", calls[0], shell::Responder([&](shell::Reply r) { fetched.set_value(r); }));
  invoke("check_update", calls[1], shell::Responder([&](shell::Reply r) { checked.set_value(r); }));
  ASSERT_TRUE(testing::eventually([&] { return silent.requests().size() == 2; }))
      << "the service got " << silent.requests().size() << " of the 2 calls";

  app.reset();

  auto rejection = [](std::promise<shell::Reply>& answer) {
    auto reply = answer.get_future().get();
    return reply ? "resolved with " + *reply : reply.error();
  };
  EXPECT_EQ(rejection(fetched), "error sending request for url (" + api_url + "/me)");
  EXPECT_THAT(rejection(checked),
              ::testing::StartsWith("error sending request for url (" + api_url + "/app/update?"));
  EXPECT_EQ(destroyer(), std::this_thread::get_id());
}

TEST_F(AppLifetime, PluginsListenersAndTrayDoNotKeepTheApplicationAlive) {
  auto built = builder()
                   .plugin(std::make_unique<shell::DeepLinkPlugin>(std::vector<std::string>{}))
                   .plugin(std::make_unique<shell::SingleInstancePlugin>(
                       std::vector<std::string>{"quorvel-desktop"}, on_second_start))
                   .invoke_handler(dispatch)
                   .setup(setup)
                   .build(config::shell_config());
  ASSERT_TRUE(built) << built.error();
  std::optional<shell::App> app(std::move(*built));
  auto weak = app->handle().weak();
  // Called directly because this test does not enter run(); the handle passed in is a temporary
  // and is gone before the end is tested.
  ASSERT_TRUE(setup(app->handle()));  // the tray and the deep-link listener
  app->handle().emit(std::string(kNewDeepLinksEvent), R"(["quorvel://team"])");

  app.reset();
  EXPECT_FALSE(weak.lock().has_value()) << "something the application owns still holds it";
  EXPECT_EQ(destroyer(), std::this_thread::get_id());
}

TEST_F(AppLifetime, AStartedApplicationIsFreedWhenItsLoopEnds) {
  auto built = builder().setup(setup).build(config::shell_config());
  ASSERT_TRUE(built) << built.error();
  std::optional<shell::App> app(std::move(*built));
  auto weak = app->handle().weak();
  // The request is refused until the loop runs. Bounded, so a loop that never takes it is
  // reported with its reason before the run's own time limit ends the hung test.
  std::thread quitter([handle = app->handle()] {
    EXPECT_TRUE(testing::eventually([&] { return handle.request_exit(4); }))
        << "the running loop never took the request to end";
  });
  EXPECT_EQ(app->run(nullptr), 4);
  quitter.join();
  app.reset();
  EXPECT_FALSE(weak.lock().has_value());
  EXPECT_EQ(destroyer(), std::this_thread::get_id());
}

}  // namespace
}  // namespace quorvel
