#include <chrono>
#include <future>

#include "service_fixture.hpp"
#include "support/fake_app.hpp"

namespace quorvel {
namespace {

using shell::Json;
using testing::describe;
using testing::FakeApp;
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

}  // namespace
}  // namespace quorvel
