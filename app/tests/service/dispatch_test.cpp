#include <array>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <sys/stat.h>

#include "desktop/deep_link.hpp"
#include "early_start.hpp"
#include "loopback.hpp"
#include "service/api.hpp"
#include "service/api_prefetch.hpp"
#include "service/update.hpp"
#include "service/update_prefetch.hpp"
#include "service_fixture.hpp"
#include "session/session.hpp"
#include "support/eventually.hpp"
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
  // The program's commands, with api_fetch kept to the API at `api` (made at the first call).
  std::future<shell::Reply> invoke(const std::string& command, shell::Payload payload) {
    if (!app) app.emplace(config::shell_config(), EarlyCalls{}, api);
    return app->send(command, std::move(payload));
  }
  std::string api;
  std::optional<FakeApp> app;
};

TEST_F(ServiceDispatchTest, SlowApiFetchDoesNotDelayALaterQuickOrFileCommand) {
  api = http_server->origin();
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
  api = http_server->api_url();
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

// The page's token goes to the program's own API only: an api_fetch that names any other
// address is refused before anything is sent, and the API's own address (trailing "/"s
// aside) is used as always.
TEST_F(ServiceDispatchTest, ApiFetchCallsOnlyTheProgramsOwnApi) {
  RawServer server(answer("200 OK", R"({"ok":true,"data":1})"));
  api = server.url("/api/desktop/v1");
  const std::string refused = "reject: api_fetch only calls the desktop API at " + api;
  const std::pair<std::string, std::string> cases[] = {
      {server.url("/api/desktop/v2"), refused},
      {server.url("/api/desktop"), refused},
      {server.url("/api/desktop/v1/auth"), refused},
      {"http://127.0.0.1:9/api/desktop/v1", refused},
      {"https://evil.example/api/desktop/v1", refused},
      {"", refused},
      {api + "///", "resolve: 1"},
      {api, "resolve: 1"},
  };
  std::size_t sent = 0;
  for (const auto& [api_url, expected] : cases) {
    Json args = {{"apiUrl", api_url}, {"path", "auth/login"}, {"token", "secret-token"}};
    EXPECT_EQ(describe(invoke("api_fetch", Json{{"args", args}}).get()), expected) << api_url;
    if (expected.starts_with("resolve")) ++sent;
    EXPECT_EQ(server.requests().size(), sent) << api_url << ": only the API's own calls are sent";
  }
}

// The page's application with the update check begun at its start, as the program begins it.
bool wait_for_requests(const RawServer& server, std::size_t count) {
  return testing::eventually([&] { return server.requests().size() >= count; });
}

struct Started {
  std::shared_ptr<UpdatePrefetch> prefetch = std::make_shared<UpdatePrefetch>();
  FakeApp app{config::shell_config(), {prefetch, nullptr}};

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
  FakeApp plain{config::shell_config(), {std::make_shared<UpdatePrefetch>(), nullptr}};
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
  // The check is under way once the service has it; the service never answers.
  ASSERT_TRUE(wait_for_requests(silent, 1)) << "the early check never reached the service";
  ASSERT_EQ(reply.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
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
  testing::RefusingPort service;
  const UpdateArguments arguments{service.url("/api"), "p", "c"};
  UpdatePrefetch dropped;
  dropped.start(arguments, {}, [](std::function<void()>) {});
  EXPECT_FALSE(dropped.claim(arguments).has_value());

  UpdatePrefetch late;
  std::function<void()> held;
  late.start(arguments, {}, [&held](std::function<void()> task) { held = std::move(task); });
  // Two claims at once: the one that loses is refused at once, which shows that the other has
  // made its claim, so the check runs only after that claim began to wait for it.
  std::mutex mutex;
  std::condition_variable refused;
  int refusals = 0;
  auto claim = [&] {
    auto got = late.claim(arguments);
    if (!got) {
      std::lock_guard lock(mutex);
      ++refusals;
      refused.notify_all();
    }
    return got;
  };
  auto first = std::async(std::launch::async, claim);
  auto second = std::async(std::launch::async, claim);
  {
    std::unique_lock lock(mutex);
    EXPECT_TRUE(refused.wait_for(lock, testing::kEventBound, [&] { return refusals > 0; }))
        << "neither claim came back: both wait for the one check";
  }
  held();  // whatever happened, so that both claims end
  held = nullptr;
  auto claims = std::array{first.get(), second.get()};
  ASSERT_NE(claims[0].has_value(), claims[1].has_value()) << "one claim gets the check";
  const auto& claimed = claims[0] ? claims[0] : claims[1];
  EXPECT_EQ(describe(*claimed), "reject: error sending request for url (" + service.url("/api") +
                                    "/app/update?platform=p&current=c)");
  EXPECT_FALSE(late.claim(arguments).has_value()) << "a third claim";
}

// A start of the program as it begins it: the update check and, with its answer, the call
// that opens the web app with the session saved in its data directory.
struct EarlyStart {
  // The page's api_fetch calls go to the API at api.
  explicit EarlyStart(const std::string& api) : app(config::shell_config(), early, api) {}
  EarlyCalls early{std::make_shared<UpdatePrefetch>(), std::make_shared<ApiPrefetch>()};
  FakeApp app;

  // The session file as the last run left it; nothing: none at all.
  void saved(const std::optional<std::string>& file_text) {
    if (!file_text) return;
    ASSERT_TRUE(session_store(app.data_dir()).has_value());
    std::ofstream(app.data_dir() / "session.json") << *file_text;
  }
  void start(const std::string& api_url, const http::Settings& settings) {
    start_early_calls(app.handle(), early, {api_url, "darwin-aarch64", "0.1.0"},
                      saved_token(app.data_dir()), settings);
  }
  // The page's first two calls that reach the service.
  shell::Reply check(const std::string& api_url) {
    return app.invoke(
        "check_update",
        Json{{"apiUrl", api_url}, {"platform", "darwin-aarch64"}, {"current", "0.1.0"}});
  }
  std::future<shell::Reply> fetch(const Json& args) {
    return app.send("api_fetch", Json{{"args", args}});
  }
};

std::string session_text(std::string_view token) {
  return session_file_text({std::string(token), "returning@example.com"});
}

// The page's args with their members in another order than the program writes them.
Json reordered(const Json& args) {
  Json other = Json::object();
  std::vector<std::string> names;
  for (const auto& member : args.items()) names.push_back(member.key());
  for (auto name = names.rbegin(); name != names.rend(); ++name) other[*name] = args.at(*name);
  return other;
}

class EarlyWebviewTest : public ServiceTest {
 protected:
  // The same call made on its own, with the same settings: what the page must get.
  std::string made_alone(const Json& args) {
    return describe(api_fetch(Json{{"args", args}}, settings));
  }
  // A returning start with `token` saved, at the point where its update check is answered
  // and its early call has reached `server`; how many requests the server has seen by then.
  std::size_t answered_start(EarlyStart& start, RawServer& server, const std::string& api,
                             const std::string& token) {
    const auto before = server.requests().size() + 2;  // the update check, the early call
    start.saved(session_text(token));
    start.start(api, settings);
    (void)start.check(api);
    EXPECT_TRUE(wait_for_requests(server, before));
    return before;
  }
};

// After the update check the program does what the page will do next: it opens the web app
// with the saved session unless the update stops the start or there is no session to open it
// with. The page's call then gets what the same call made alone gets, and the service sees
// the same request, once.
TEST_F(EarlyWebviewTest, BegunOnlyWhenThePageWillOpenTheWebApp) {
  settings.total_timeout = std::chrono::milliseconds(3000);
  const std::string token = "saved-token-1";
  const std::string open =
      answer("200 OK", R"({"ok":true,"data":{"url":"https://q.app/app?x=1"}})");
  struct Case {
    std::string what;
    std::string response;  // the raw server's answer to every request
    std::optional<std::string> session;
    bool begun;
    std::string file_token = "saved-token-1";  // the args the program would begin with
  };
  const Case cases[] = {
      {.what = "no update", .response = open, .session = session_text(token), .begun = true},
      {.what = "a required update",
       .response = answer("200 OK",
                          R"({"update_available":true,"url":"https://q.app/d","mandatory":true})"),
       .session = session_text(token),
       .begun = false},
      {.what = "a required update as the script counts truth",
       .response =
           answer("200 OK", R"({"data":{"update_available":"yes","url":"d","mandatory":2}})"),
       .session = session_text(token),
       .begun = false},
      {.what = "a required update without an address",
       .response = answer("200 OK", R"({"update_available":true,"url":"","mandatory":true})"),
       .session = session_text(token),
       .begun = true},
      {.what = "a required update whose address is not text",
       .response = answer("200 OK", R"({"update_available":true,"url":7,"mandatory":true})"),
       .session = session_text(token),
       .begun = true},
      {.what = "an optional update",
       .response = answer("200 OK",
                          R"({"update_available":true,"url":"https://q.app/d","mandatory":false})"),
       .session = session_text(token),
       .begun = true},
      {.what = "a failed check",
       .response = answer("503 Service Unavailable", "{}"),
       .session = session_text(token),
       .begun = true},
      {.what = "a refused session",
       .response = answer(
           "401 Unauthorized",
           R"({"ok":false,"error":{"code":"unauthorized","message":"Your session has ended."}})"),
       .session = session_text(token),
       .begun = true},
      {.what = "no saved session", .response = open, .session = std::nullopt, .begun = false},
      {.what = "an empty token",
       .response = open,
       .session = session_text(""),
       .begun = false,
       .file_token = ""},
      {.what = "a damaged session file",
       .response = open,
       .session = std::string("{\"token\": \"saved-tok"),
       .begun = false},
      {.what = "a token that is not text",
       .response = open,
       .session = std::string(R"({"token": 5, "email": "a@b.c"})"),
       .begun = false},
  };
  for (const auto& c : cases) {
    RawServer server(c.response);
    const std::string api = server.url("/api");
    const Json args = webview_args(api, c.file_token);
    EarlyStart start(api);
    start.saved(c.session);
    start.start(api, settings);
    (void)start.check(api);
    // The decision is made before the page has the update answer.
    if (!c.begun) {
      EXPECT_FALSE(start.early.webview->claim(args).has_value()) << c.what;
      // Time for a request wrongly begun to arrive; the begun ones arrive in milliseconds.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_EQ(server.requests().size(), 1u) << c.what;
      continue;
    }
    ASSERT_TRUE(wait_for_requests(server, 2)) << c.what;
    const auto page = describe(start.fetch(reordered(args)).get());
    EXPECT_EQ(page, made_alone(args)) << c.what;
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u) << c.what << ": the update check, the early call, one alone";
    EXPECT_TRUE(requests[0].starts_with("GET /api/app/update?")) << c.what;
    EXPECT_TRUE(requests[1].starts_with("POST /api/session/webview HTTP/1.1\r\n")) << c.what;
    // Compared without printing them: they carry the token.
    EXPECT_TRUE(requests[1] == requests[2]) << c.what << ": the early request differs";
  }
}

// The service down: the update check fails, the start goes on, and the page's call gets the
// text of the failed call.
TEST_F(EarlyWebviewTest, TheServiceDownGivesThePageTheSameFailure) {
  auto gone = devserver::DevServer::start({});
  ASSERT_TRUE(gone.has_value()) << gone.error();
  const std::string api = (*gone)->api_url();
  (*gone)->stop();
  const Json args = webview_args(api, "saved-token-2");
  const std::string expected = made_alone(args);
  ASSERT_TRUE(expected.starts_with("reject: error sending request for url (")) << expected;
  EarlyStart start(api);
  start.saved(session_text("saved-token-2"));
  start.start(api, settings);
  (void)start.check(api);
  auto claim = start.early.webview->claim(args);
  ASSERT_TRUE(claim.has_value()) << "begun";
  auto early = claim->get();
  ASSERT_TRUE(early.has_value());
  EXPECT_EQ(describe(*early), expected);
}

// Only the page's first api_fetch, and only with the args of the early call, gets its answer;
// a first call that asks anything else, and every later call, asks the service itself.
TEST_F(EarlyWebviewTest, OnlyTheFirstCallWithTheSameArgs) {
  RawServer server(answer("200 OK", R"({"ok":true,"data":{"url":"https://q.app/app?x=2"}})"));
  const std::string api = server.url("/api");
  const std::string token = "saved-token-3";
  const Json args = webview_args(api, token);
  auto with = [&args](const char* name, Json value) {
    Json other = args;
    other[name] = std::move(value);
    return other;
  };
  const std::vector<Json> others = {
      with("token", "saved-token-4"),
      with("path", "auth/logout"),
      with("apiUrl", api + "/"),
      with("body", {{"next", "/x"}}),
      with("method", "post"),
      Json::array({api, "session/webview", "POST", {{"next", "/"}}, token})};
  for (const auto& first : others) {
    EarlyStart start(api);
    const auto before = answered_start(start, server, api, token);
    EXPECT_EQ(describe(start.fetch(first).get()), R"(resolve: {"url":"https://q.app/app?x=2"})")
        << first.dump();
    EXPECT_EQ(server.requests().size(), before + 1) << first.dump() << ": its own call";
    EXPECT_EQ(describe(start.fetch(args).get()), R"(resolve: {"url":"https://q.app/app?x=2"})");
    EXPECT_EQ(server.requests().size(), before + 2) << first.dump() << ": a later call";
  }
}

// A session saved or cleared before the page's call: the early call was made for a session
// that is no longer the page's, so the page's call asks the service itself.
TEST_F(EarlyWebviewTest, ASaveOrClearBeforeTheCallDropsIt) {
  RawServer server(answer("200 OK", R"({"ok":true,"data":{"url":"https://q.app/app?x=3"}})"));
  const std::string api = server.url("/api");
  const std::string token = "saved-token-5";
  const Json args = webview_args(api, token);
  const std::pair<std::string, Json> changes[] = {
      {"save_session", {{"token", token}, {"email", "returning@example.com"}}},
      {"clear_session", Json::object()}};
  for (const auto& [command, arguments] : changes) {
    EarlyStart start(api);
    const auto before = answered_start(start, server, api, token);
    auto changed = start.app.send(command, arguments);
    auto page = start.fetch(args);
    EXPECT_EQ(describe(changed.get()), "resolve: null") << command;
    EXPECT_EQ(describe(page.get()), R"(resolve: {"url":"https://q.app/app?x=3"})") << command;
    EXPECT_EQ(server.requests().size(), before + 1) << command << ": the page's own call";
  }
}

// A link opened, or a later start that opens a place, before the page asked replaces the
// sign-in page: the early call for the web app is then never begun. What opens nothing (the
// sign-in link, a later start without arguments) leaves it.
TEST(EarlyWebview, APlaceOpenedBeforeItBeginsKeepsItFromBeginning) {
  struct Case {
    std::string links;                   // a new-deep-links payload, or
    std::vector<std::string> arguments;  // a later start's arguments
    bool begins;
  };
  const Case cases[] = {
      {.links = R"(["quorvel://open/sprints/9"])", .arguments = {}, .begins = false},
      {.links = R"(["https://elsewhere.example/x"])", .arguments = {}, .begins = false},
      {.links = R"(["quorvel://login"])", .arguments = {}, .begins = true},
      {.links = "not json", .arguments = {}, .begins = true},
      {.links = "[]", .arguments = {}, .begins = true},
      {.links = "", .arguments = {"prog", "quorvel://open/sprints/9"}, .begins = false},
      {.links = "", .arguments = {"prog", "sprints/7"}, .begins = false},
      {.links = "", .arguments = {"prog", "quorvel://login"}, .begins = true},
      {.links = "", .arguments = {"prog"}, .begins = true},
  };
  testing::RefusingPort service;
  const Json args = webview_args(service.url("/api"), "t");
  for (const auto& c : cases) {
    const std::string what = c.links + ::testing::PrintToString(c.arguments);
    EarlyStart start(service.url("/api"));
    forgo_webview_on_links(start.app.handle(), start.early.webview);
    bool handed_on = false;
    auto later_start = forgo_webview_on_second_start(
        start.early.webview, [&handed_on](const shell::AppHandle&, const std::vector<std::string>&,
                                          const std::string&) { handed_on = true; });
    if (c.arguments.empty()) {
      start.app.handle().emit(std::string(kNewDeepLinksEvent), c.links);
    } else {
      later_start(start.app.handle(), c.arguments, "/");
      EXPECT_TRUE(handed_on) << what << ": the later start is still carried out";
    }
    bool begun = false;
    start.early.webview->start(args, {}, [&begun](std::function<void()>) { begun = true; });
    EXPECT_EQ(begun, c.begins) << what;
    EXPECT_EQ(start.early.webview->claim(args).has_value(), c.begins) << what;
  }
}

TEST(ApiPrefetch, ArgsCompareAsJsonValues) {
  struct Case {
    Json a, b;
    bool same;
  };
  const Case cases[] = {
      {.a = {{"a", 1}, {"b", {{"c", "/"}, {"d", nullptr}}}},
       .b = {{"b", {{"d", nullptr}, {"c", "/"}}}, {"a", 1}},
       .same = true},
      {.a = {{"a", 1}}, .b = {{"a", 1}, {"b", nullptr}}, .same = false},
      {.a = {{"a", 1}, {"b", nullptr}}, .b = {{"a", 1}, {"c", nullptr}}, .same = false},
      {.a = {{"a", Json::array({1, 2})}}, .b = {{"a", Json::array({2, 1})}}, .same = false},
      {.a = {{"a", "1"}}, .b = {{"a", 1}}, .same = false},
      {.a = Json(), .b = Json::object(), .same = false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same_json(c.a, c.b), c.same) << c.a.dump() << " / " << c.b.dump();
    EXPECT_EQ(same_json(c.b, c.a), c.same) << c.b.dump() << " / " << c.a.dump();
  }
}

// The early call's life on its own: one claim, which waits for a call that starts late and
// gives up on one its worker dropped; nothing begins once the page has asked or dropped it.
TEST(ApiPrefetch, OneClaimWaitsForALateCallAndNothingBeginsAfterIt) {
  testing::RefusingPort service;
  const Json args = webview_args(service.url("/api"), "t");
  const std::string expected =
      "reject: error sending request for url (" + service.url("/api/session/webview") + ")";

  ApiPrefetch late;
  std::function<void()> held;
  late.start(args, {}, [&held](std::function<void()> task) { held = std::move(task); });
  auto claim = late.claim(reordered(args));
  ASSERT_TRUE(claim.has_value());
  EXPECT_FALSE(late.claim(args).has_value()) << "a second claim";
  // The call runs on another thread once this one is about to wait for it.
  std::promise<void> waiting;
  std::thread worker([&held, about_to_wait = waiting.get_future()] {
    about_to_wait.wait();  // set on the next line, before the wait
    held();
    held = nullptr;
  });
  waiting.set_value();
  auto result = claim->get();
  worker.join();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(describe(*result), expected);

  ApiPrefetch unstarted;
  unstarted.start(args, {}, [](std::function<void()>) {});
  auto given_up = unstarted.claim(args);
  ASSERT_TRUE(given_up.has_value());
  EXPECT_FALSE(given_up->get().has_value());

  int spawned = 0;
  auto count = [&spawned](std::function<void()>) { ++spawned; };
  ApiPrefetch claimed_first;
  EXPECT_FALSE(claimed_first.claim(args).has_value()) << "nothing begun";
  claimed_first.start(args, {}, count);
  ApiPrefetch dropped_first;
  dropped_first.drop();
  dropped_first.start(args, {}, count);
  EXPECT_FALSE(dropped_first.claim(args).has_value());
  ApiPrefetch dropped_after;
  dropped_after.start(args, {}, [](std::function<void()>) {});
  dropped_after.drop();
  EXPECT_FALSE(dropped_after.claim(args).has_value());
  EXPECT_EQ(spawned, 0);
}

}  // namespace
}  // namespace quorvel
