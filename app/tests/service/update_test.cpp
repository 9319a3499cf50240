/*
 * Checks how the update address is built and how check_update turns an HTTP answer into a Json
 * value or an error text. Most cases start a RawServer with a canned response from answer(), call
 * check_update against its url and compare the results as text through describe. The remaining
 * ones use a DevServer over TLS or addresses that cannot succeed. The tests work on the fixture's
 * settings, copying them where a case needs other values.
 */
#include "service/update.hpp"

#include "loopback.hpp"
#include "service_fixture.hpp"

namespace quorvel {
namespace {

using shell::Json;
using testing::describe;
using testing::RawServer;
using testing::ServiceTest;

// status_line holds code and reason, such as "404 Not Found". Content-Length is taken from the
// body, so an empty one is announced as 0.
std::string answer(std::string_view status_line, std::string_view body) {
  return "HTTP/1.1 " + std::string(status_line) +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
         std::string(body);
}

// All slashes at the end of the base give way to a single one, and an empty base leaves just the
// path. Values are encoded byte by byte: a space becomes %20 and not a plus, the two bytes C3 A9
// become %C3%A9, while "-", ".", "_" and "~" stay. An empty value keeps its "current=".
TEST(UpdateAddress, TrailingSlashesAndEncodedValues) {
  const std::tuple<std::string, std::string, std::string, std::string> cases[] = {
      {"https://q.app/api/desktop/v1", "darwin-aarch64", "0.1.0",
       "https://q.app/api/desktop/v1/app/update?platform=darwin-aarch64&current=0.1.0"},
      {"https://q.app/api///", "darwin-aarch64", "0.1.0",
       "https://q.app/api/app/update?platform=darwin-aarch64&current=0.1.0"},
      {"h", "a b/c", "1.0 +beta~_", "h/app/update?platform=a%20b%2Fc&current=1.0%20%2Bbeta~_"},
      {"h", "\xC3\xA9&=", "", "h/app/update?platform=%C3%A9%26%3D&current="},
      {"", "p", "c", "/app/update?platform=p&current=c"},
  };
  for (const auto& [base, platform, current, address] : cases)
    EXPECT_EQ(update_address(base, platform, current), address);
}

class CheckUpdateTest : public ServiceTest {};

// An object with "data" yields that member, even when it is null or "ok" is false; other JSON
// comes back whole. The body must be exactly one valid document, so an empty body, a second value
// or a broken UTF-8 byte is refused. Error texts name the status by its code and not by the
// server's wording: "500 Whatever" is reported as Internal Server Error.
TEST_F(CheckUpdateTest, AnswersAndTheirResults) {
  struct Case {
    std::string response;
    std::expected<Json, std::string> expected;
  };
  const Json four = {{"update_available", true},
                     {"url", "https://q.app/download"},
                     {"mandatory", true},
                     {"version", "0.2.0"}};
  // Marks a text as the expected error. A bare string in that column would become a Json value
  // instead, as "s" does below.
  auto reject = [](std::string text) { return std::unexpected(std::move(text)); };
  const Case cases[] = {
      {answer("200 OK", Json{{"ok", true}, {"data", four}}.dump()), four},
      {answer("200 OK", four.dump()), four},
      {answer("200 OK", R"({"data":null})"), nullptr},
      {answer("200 OK", R"({"ok":false,"data":{"x":1}})"), Json{{"x", 1}}},
      {answer("200 OK", "[1,2]"), Json::array({1, 2})},
      {answer("200 OK", " \"s\" \n"), "s"},
      {answer("201 Created", "7"), 7},
      {answer("204 No Content", ""), reject("error decoding response body")},
      {answer("200 OK", "not json"), reject("error decoding response body")},
      {answer("200 OK", "{} {}"), reject("error decoding response body")},
      {answer("200 OK", "\"a\xFF\""), reject("error decoding response body")},
      {answer("404 Not Found", "{}"), reject("update check failed (404 Not Found)")},
      {answer("500 Whatever", R"({"ok":true,"data":{}})"),
       reject("update check failed (500 Internal Server Error)")},
      {answer("599 Odd", ""), reject("update check failed (599 <unknown status code>)")},
  };
  for (const auto& c : cases) {
    // A RawServer has one fixed response, so each case needs its own.
    RawServer server(c.response);
    auto result = check_update(server.url("/api/"), "darwin-aarch64", "0.1.0", settings);
    EXPECT_EQ(describe(result), describe(c.expected)) << c.response;
  }
}

// Compares the whole request, so an added header or a changed header order fails here. The base's
// two slashes shrink to one, and "0.1 +x" arrives as 0.1%20%2Bx.
TEST_F(CheckUpdateTest, SendsOneBareGet) {
  RawServer server(answer("200 OK", "{}"));
  ASSERT_TRUE(check_update(server.url("/api//"), "darwin-aarch64", "0.1 +x", settings));
  // Asserted before indexing, since an empty list has no element 0. No waiting is needed:
  // RawServer stores a request before it answers.
  ASSERT_EQ(server.requests().size(), 1u);
  const std::string raw = server.requests()[0];
  EXPECT_EQ(raw,
            "GET /api/app/update?platform=darwin-aarch64&current=0.1%20%2Bx HTTP/1.1\r\n"
            "Host: 127.0.0.1:" +
                std::to_string(server.port()) + "\r\nAccept: */*\r\n\r\n");
}

TEST_F(CheckUpdateTest, ErrorStatusIsReportedWithoutReadingTheBody) {
  // The body is announced but never arrives; reading it would end in the timeout instead.
  RawServer stalling("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 5000\r\n\r\n{\"ok");
  http::Settings quick = settings;
  // Set on a copy, and bounds how long this test can hang. Only 4 of the 5000 announced bytes are
  // sent, so the expected text has to come from the status line.
  quick.total_timeout = std::chrono::seconds(3);
  EXPECT_EQ(describe(check_update(stalling.url(), "darwin-aarch64", "0.1.0", quick)),
            "reject: update check failed (503 Service Unavailable)");
}

// Runs check_update over TLS against a DevServer in each mode. Even with no update available, url
// and version must be present as strings.
TEST_F(CheckUpdateTest, StandInServerModes) {
  struct Case {
    devserver::UpdateMode mode;
    bool available;
    bool mandatory;
  };
  const Case cases[] = {
      {.mode = devserver::UpdateMode::none, .available = false, .mandatory = false},
      {.mode = devserver::UpdateMode::optional, .available = true, .mandatory = false},
      {.mode = devserver::UpdateMode::mandatory, .available = true, .mandatory = true}};
  for (const auto& c : cases) {
    devserver::Options options;
    options.tls = true;
    options.update = c.mode;
    auto server = devserver::DevServer::start(options);
    ASSERT_TRUE(server.has_value()) << server.error();
    http::Settings trusting = settings;
    // The server's own root has to be added to the built-in anchors, or its certificate would not
    // verify. It is read from the server just started, inside the loop.
    trusting.trust_anchors =
        http::TrustAnchors::builtin_and(testing::read_file((*server)->root_certificate())).value();
    // The extra slash makes this call go through the trimming of the base too.
    auto info = check_update((*server)->api_url() + "/", "darwin-aarch64", "0.1.0", trusting);
    ASSERT_TRUE(info.has_value()) << info.error();
    EXPECT_EQ(info->at("update_available"), c.available);
    EXPECT_EQ(info->at("mandatory"), c.mandatory);
    EXPECT_TRUE(info->at("url").is_string());
    EXPECT_TRUE(info->at("version").is_string());
  }
}

// check_update must hand on the client's error text without a prefix of its own. The first two
// bases give addresses with no scheme or host, such as "/app/update?...", which fail before
// anything is sent. The third is well formed but meets a server that these settings do not trust,
// and its error quotes the full address, query included.
TEST_F(CheckUpdateTest, ClientFailuresPassThrough) {
  const std::string port = std::to_string(https_server->port());
  http::Settings untrusting = settings;
  untrusting.trust_anchors = nullptr;
  struct Case {
    std::string api_url;
    std::string expected;
  };
  const Case cases[] = {
      {"", "builder error"},
      {"/api", "builder error"},
      {"https://127.0.0.1:" + port + "/api",
       "error sending request for url (https://127.0.0.1:" + port +
           "/api/app/update?platform=darwin-aarch64&current=0.1.0)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(check_update(c.api_url, "darwin-aarch64", "0.1.0", untrusting)),
              "reject: " + c.expected);
  }
}

}  // namespace
}  // namespace quorvel
