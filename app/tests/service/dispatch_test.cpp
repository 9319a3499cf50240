#include <chrono>
#include <future>
#include <thread>

#include "loopback.hpp"
#include "service/update.hpp"
#include "service/update_prefetch.hpp"
#include "service_fixture.hpp"
#include "support/fake_app.hpp"

namespace quorvel {
namespace {

using shell::Json;
using testing::describe;
using testing::FakeApp;
using testing::RawServer;
using testing::ServiceTest;

class ServiceDispatchTest : public ServiceTest {
 protected:
  std::future<shell::Reply> invoke(const std::string& command, shell::Payload payload) {
    return app.send(command, std::move(payload));
  }
  FakeApp app;
};

TEST_F(ServiceDispatchTest, SlowApiFetchDoesNotDelayALaterQuickOrFileCommand) {
  auto slow =
      invoke("api_fetch",
             Json{{"args", {{"apiUrl", http_server->origin()}, {"path", "__test/slow?ms=1500"}}}});
  auto quick = invoke("get_config", Json::object());
  // The quick command was answered inside the dispatch call, while the fetch still runs.
  ASSERT_EQ(quick.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  // File commands have a worker of their own, not a place behind the fetches.
  auto session = invoke("get_session", Json::object());
  ASSERT_EQ(session.wait_for(std::chrono::seconds(1)), std::future_status::ready);
  EXPECT_EQ(session.get(), shell::Reply("null"));
  EXPECT_EQ(slow.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  EXPECT_EQ(slow.get(), shell::Reply(R"({"slept":1500})"));
}

TEST_F(ServiceDispatchTest, TasksAnswerAsCompactJsonOrText) {
  struct Case {
    std::string command;
    Json arguments;
    shell::Reply expected;
  };
  const std::string api = http_server->api_url();
  const Case cases[] = {
      {"api_fetch",
       {{"args",
         {{"apiUrl", api},
          {"path", "auth/login"},
          {"method", "post"},
          {"body", {{"email", "x@y.z"}}}}}},
       shell::Reply(R"({"sent":true})")},
      {"api_fetch",
       {{"args",
         {{"apiUrl", api}, {"path", "session/webview"}, {"method", "POST"}, {"token", "unknown"}}}},
       std::unexpected(std::string("401:unauthorized:Your session has ended."))},
      {"api_fetch",
       {{"args", {{"path", "x"}}}},
       std::unexpected(
           std::string("invalid args `args` for command `api_fetch`: missing field `apiUrl`"))},
      {"check_update",
       {{"apiUrl", api}, {"platform", "darwin-aarch64"}, {"current", "0.1.0"}},
       shell::Reply(R"({"mandatory":false,"update_available":false,"url":")" +
                    http_server->origin() + R"(/download","version":"0.1.0"})")},
      {"check_update",
       {{"platform", 1}, {"current", "0.1.0"}},
       std::unexpected(std::string("invalid args `apiUrl` for command `check_update`: command "
                                   "check_update missing required key apiUrl"))},
      {"check_update",
       {{"apiUrl", api}, {"platform", 1}},
       std::unexpected(std::string("invalid args `platform` for command `check_update`: invalid "
                                   "type: integer `1`, expected a string"))},
      {"check_update",
       {{"apiUrl", api}, {"platform", "p"}, {"current", nullptr}},
       std::unexpected(std::string("invalid args `current` for command `check_update`: invalid "
                                   "type: null, expected a string"))},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(invoke(c.command, c.arguments).get()), describe(c.expected))
        << c.arguments.dump();
  }
  EXPECT_EQ(describe(invoke("check_update", shell::Bytes{1}).get()),
            describe(shell::Reply(std::unexpected(std::string(
                "invalid args `apiUrl` for command `check_update`: command check_update expected "
                "a value for key apiUrl but the IPC call used a bytes payload")))));
}

std::string answer(std::string_view status_line, std::string_view body) {
  return "HTTP/1.1 " + std::string(status_line) +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
         std::string(body);
}

// The page's application with the update check begun at its start, as the program begins it.
struct Started {
  std::shared_ptr<UpdatePrefetch> prefetch = std::make_shared<UpdatePrefetch>();
  FakeApp app{config::shell_config(), prefetch};

  Started(const UpdateArguments& arguments, http::Settings settings) {
    settings.cancel = app.handle().ending();
    prefetch->start(arguments, settings,
                    [handle = app.handle()](std::function<void()> task) { handle.spawn(task); });
  }
  std::future<shell::Reply> check(const UpdateArguments& arguments) {
    return app.send("check_update", Json{{"apiUrl", arguments.api_url},
                                         {"platform", arguments.platform},
                                         {"current", arguments.current}});
  }
};

class UpdatePrefetchTest : public ServiceTest {
 protected:
  static UpdateArguments at(const std::string& api_url) {
    return {api_url, "darwin-aarch64", "0.1.0"};
  }
  // The same call made on its own, with the same settings: what the page must get.
  std::string made_alone(const UpdateArguments& arguments) {
    return describe(
        check_update(arguments.api_url, arguments.platform, arguments.current, settings));
  }
};

// Whatever the service does, the page's first check gets what the same call made at the start
// gets, texts included, and the service is asked once for both.
TEST_F(UpdatePrefetchTest, TheFirstCheckGetsWhatTheSameCallGets) {
  settings.total_timeout = std::chrono::milliseconds(1500);
  struct Case {
    std::string what;
    std::string response;  // the raw server's answer to every request; empty: none at all
  };
  const Case cases[] = {
      {"an answer", answer("200 OK", R"({"ok":true,"data":{"update_available":false}})")},
      {"a required update",
       answer("200 OK", R"({"update_available":true,"url":"https://q.app/d","mandatory":true})")},
      {"a bad answer", answer("200 OK", "not json")},
      {"a failed check", answer("503 Service Unavailable", "{}")},
      {"no answer in time", ""},
  };
  for (const auto& c : cases) {
    RawServer server(c.response);
    const auto arguments = at(server.url("/api"));
    const std::string expected = made_alone(arguments);
    Started started(arguments, settings);
    EXPECT_EQ(describe(started.check(arguments).get()), expected) << c.what;
    EXPECT_EQ(server.requests().size(), 2u) << c.what << ": one request alone, one at the start";
  }

  auto gone = devserver::DevServer::start({});
  ASSERT_TRUE(gone.has_value()) << gone.error();
  const auto down = at((*gone)->api_url());
  (*gone)->stop();
  const std::string expected = made_alone(down);
  ASSERT_TRUE(expected.starts_with("reject: error sending request for url (")) << expected;
  Started started(down, settings);
  EXPECT_EQ(describe(started.check(down).get()), expected) << "the service down";
}

// Only the page's first check, and only with the arguments of the start, gets the early
// answer; every other check asks the service itself.
TEST_F(UpdatePrefetchTest, OnlyTheFirstCheckWithTheSameArguments) {
  RawServer server(answer("200 OK", R"({"data":{"version":"0.2.0"}})"));
  const auto arguments = at(server.url("/api"));
  auto other = arguments;
  other.current = "0.0.9";
  const std::vector<UpdateArguments> asked_first[] = {{arguments, arguments}, {other, arguments}};
  const std::size_t requests[] = {2, 3};
  std::size_t before = 0;
  for (std::size_t i = 0; i < std::size(asked_first); ++i) {
    {
      Started started(arguments, settings);
      for (const auto& asked : asked_first[i])
        EXPECT_EQ(describe(started.check(asked).get()), R"(resolve: {"version":"0.2.0"})");
    }
    EXPECT_EQ(server.requests().size() - before, requests[i]) << i;
    before = server.requests().size();
  }
  // Without an early check, the program's own handler asks as every call does.
  FakeApp plain{config::shell_config(), std::make_shared<UpdatePrefetch>()};
  EXPECT_EQ(describe(plain.invoke("check_update", Json{{"apiUrl", arguments.api_url},
                                                       {"platform", arguments.platform},
                                                       {"current", arguments.current}})),
            R"(resolve: {"version":"0.2.0"})");
  EXPECT_EQ(server.requests().size() - before, 1u);
}

// Quit while the service leaves the early check unanswered: the check gives up as every
// service call does, the page's call waiting for it gets the same text as a call cut off at
// the end, and the application ends at once.
TEST_F(UpdatePrefetchTest, QuitStopsTheEarlyCheckAndTheCallWaitingForIt) {
  RawServer silent("");
  const auto arguments = at(silent.url("/api"));
  auto started = std::make_unique<Started>(arguments, settings);
  auto reply = started->check(arguments);
  ASSERT_EQ(reply.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  const auto ending = std::chrono::steady_clock::now();
  started->app.end();
  EXPECT_LT(std::chrono::steady_clock::now() - ending, std::chrono::seconds(3));
  ASSERT_EQ(reply.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(describe(reply.get()), "reject: error sending request for url (" + silent.url("/api") +
                                       "/app/update?platform=darwin-aarch64&current=0.1.0)");
}

// An early check that its worker drops unstarted leaves the call to the caller at once; one
// that starts late is waited for.
TEST(UpdatePrefetch, ADroppedCheckLeavesTheCallAndALateOneIsWaitedFor) {
  const UpdateArguments arguments{"http://127.0.0.1:9/api", "p", "c"};
  UpdatePrefetch dropped;
  dropped.start(arguments, {}, [](std::function<void()>) {});
  EXPECT_FALSE(dropped.claim(arguments).has_value());

  UpdatePrefetch late;
  std::function<void()> held;
  late.start(arguments, {}, [&held](std::function<void()> task) { held = std::move(task); });
  std::thread worker([&held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    held();
    held = nullptr;
  });
  auto claimed = late.claim(arguments);
  worker.join();
  ASSERT_TRUE(claimed.has_value());
  EXPECT_EQ(describe(*claimed),
            "reject: error sending request for url "
            "(http://127.0.0.1:9/api/app/update?platform=p&current=c)");
  EXPECT_FALSE(late.claim(arguments).has_value()) << "a second claim";
}

}  // namespace
}  // namespace quorvel
