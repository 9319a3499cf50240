#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <array>
#include <chrono>
#include <future>
#include <thread>

#include "loopback.hpp"
#include "service/http_client.hpp"
#include "service/trust_roots.hpp"
#include "service_fixture.hpp"
#include "shell/stop_token.hpp"
#include "silent_name_server.hpp"
#include "support/eventually.hpp"
#include "support/fake_app.hpp"
#include "test_certs.hpp"
#include "url/url.hpp"

namespace quorvel {
namespace {

using shell::Json;
using testing::RawServer;
using testing::ServiceTest;
using testing::TinyProxy;

// A port on which nothing listens: bound once, then released.
int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

http::Request get(std::string url) {
  http::Request request;
  request.url = std::move(url);
  return request;
}

// The header lines of a raw request, without the request line.
std::vector<std::string> head_lines(const std::string& request) {
  std::vector<std::string> lines;
  std::string head = request.substr(0, request.find("\r\n\r\n"));
  std::size_t start = head.find("\r\n") + 2;
  while (start < head.size()) {
    std::size_t end = std::min(head.find("\r\n", start), head.size());
    lines.push_back(head.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

class HttpClientTest : public ServiceTest {};

TEST_F(HttpClientTest, DefaultHeadersOnTheWire) {
  struct Case {
    std::string method;
    std::vector<http::Header> headers;
    std::optional<std::string> body;
    std::string request_line;
    std::vector<std::string> expected_lines;
  };
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
  const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port());
  const Case cases[] = {
      {"GET", {}, std::nullopt, "GET /a?b=1 HTTP/1.1", {host, "Accept: */*"}},
      {"GET",
       {{"Accept", "application/json"}},
       std::nullopt,
       "GET /a?b=1 HTTP/1.1",
       {host, "Accept: application/json"}},
      {"POST",
       {{"Content-Type", "application/json"}},
       R"({"a":1})",
       "POST /a?b=1 HTTP/1.1",
       {host, "Accept: */*", "Content-Type: application/json", "Content-Length: 7"}},
      {"POST",
       {},
       std::nullopt,
       "POST /a?b=1 HTTP/1.1",
       {host, "Accept: */*", "Content-Length: 0"}},
      {"DELETE", {}, std::nullopt, "DELETE /a?b=1 HTTP/1.1", {host, "Accept: */*"}},
      {"PATCH",
       {{"Content-Type", "application/json"}},
       "false",
       "PATCH /a?b=1 HTTP/1.1",
       {host, "Accept: */*", "Content-Type: application/json", "Content-Length: 5"}},
  };
  for (const auto& c : cases) {
    http::Request request = get(server.url("/a?b=1#fragment"));
    request.method = c.method;
    request.headers = c.headers;
    request.body = c.body;
    auto response = http::send(request, settings);
    ASSERT_TRUE(response.has_value()) << response.error();
    const std::string raw = server.requests().back();
    SCOPED_TRACE(raw);
    EXPECT_TRUE(raw.starts_with(c.request_line + "\r\n"));
    auto lines = head_lines(raw);
    std::ranges::sort(lines);
    auto expected = c.expected_lines;
    std::ranges::sort(expected);
    // Nothing else: no User-Agent, Accept-Encoding, Cookie, Expect or invented Content-Type.
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(raw.substr(raw.find("\r\n\r\n") + 4), c.body.value_or(""));
  }
}

TEST_F(HttpClientTest, ResponseCarriesStatusHeadersAndBody) {
  RawServer server(
      "HTTP/1.1 201 Created\r\nX-One: a\r\nContent-Type:  text/plain ; x=1 \r\n"
      "content-type: second\r\nContent-Length: 5\r\n\r\nhello");
  auto response = http::send(get(server.url()), settings);
  ASSERT_TRUE(response.has_value()) << response.error();
  EXPECT_EQ(response->status, 201);
  EXPECT_EQ(response->body, "hello");
  EXPECT_EQ(response->header("content-TYPE"), "text/plain ; x=1");
  EXPECT_EQ(response->header("x-one"), "a");
  EXPECT_EQ(response->header("missing"), std::nullopt);
}

TEST_F(HttpClientTest, EveryCallUsesItsOwnConnectionAndKeepsNoCookies) {
  auto first = http::send(get(http_server->origin() + "/__test/set-cookie"), settings);
  auto second = http::send(get(http_server->origin() + "/__test/echo"), settings);
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_TRUE(second.has_value()) << second.error();
  // The cookie was set on a redirect of the first call and is neither followed nor kept.
  EXPECT_TRUE(header_values(echoed(*first), "Cookie").empty());
  EXPECT_TRUE(header_values(echoed(*second), "Cookie").empty());
  EXPECT_NE(echoed(*first).at("peer_port"), echoed(*second).at("peer_port"));
}

TEST_F(HttpClientTest, TlsWithTheHandedInRootOnly) {
  const std::string address = https_server->origin() + "/__test/echo";
  auto trusted = http::send(get(address), settings);
  ASSERT_TRUE(trusted.has_value()) << trusted.error();
  EXPECT_EQ(trusted->status, 200);

  // The name on the certificate is checked: "localhost" is on it as well.
  auto by_name = http::send(
      get("https://localhost:" + std::to_string(https_server->port()) + "/__test/echo"), settings);
  ASSERT_TRUE(by_name.has_value()) << by_name.error();

  // A root the client was not handed is refused, even when the OS settings point at it.
  env.set("SSL_CERT_FILE", https_server->root_certificate().string());
  env.set("SSL_CERT_DIR", https_server->root_certificate().parent_path().string());
  env.set("CURL_CA_BUNDLE", https_server->root_certificate().string());
  http::Settings untrusting = settings;
  untrusting.trust_anchors = nullptr;
  auto refused = http::send(get(address), untrusting);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "error sending request for url (" + address + ")");
}

TEST_F(HttpClientTest, SharedTrustStoresKeepEachCallToItsOwnAnchors) {
  // Calls in parallel share the parsed stores: the one with the test root trusts it, the
  // built-in one never learns it, and a text without certificates is no store at all.
  const std::string address = https_server->origin() + "/__test/echo";
  http::Settings untrusting = settings;
  untrusting.trust_anchors = nullptr;
  std::vector<std::thread> callers;
  std::array<std::expected<http::Response, std::string>, 8> results;
  for (std::size_t i = 0; i < results.size(); ++i) {
    callers.emplace_back(
        [&, i] { results[i] = http::send(get(address), i % 2 == 0 ? settings : untrusting); });
  }
  for (auto& caller : callers) caller.join();
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (i % 2 == 0) {
      ASSERT_TRUE(results[i].has_value()) << i << ": " << results[i].error();
      EXPECT_EQ(results[i]->status, 200);
    } else {
      ASSERT_FALSE(results[i].has_value()) << i;
      EXPECT_EQ(results[i].error(), "error sending request for url (" + address + ")");
    }
  }
  EXPECT_EQ(http::TrustAnchors::builtin(), http::TrustAnchors::builtin());
  for (const char* text : {"", "no certificate here", "-----BEGIN CERTIFICATE-----\nAAAA\n"}) {
    auto anchors = http::TrustAnchors::builtin_and(text);
    ASSERT_FALSE(anchors.has_value()) << text;
    EXPECT_EQ(anchors.error(), "no certificate in the added roots");
  }
}

// The roots go into the program compressed; they must come out as the bundle the build read,
// every certificate of it and nothing more.
TEST(BuiltInTrustRoots, AreTheBundleTheBuildWasGiven) {
  const std::string bundle = testing::read_file(QUORVEL_TRUST_ROOTS_FILE);
  const std::string_view roots = http::builtin_trust_roots();
  ASSERT_EQ(roots.size(), bundle.size());
  EXPECT_TRUE(roots == bundle) << "same size, different text";
  EXPECT_EQ(roots.data(), http::builtin_trust_roots().data()) << "expanded once";
}

TEST_F(HttpClientTest, WhatOneConnectionSetsOnItsTlsContextStaysThere) {
  // The HTTP library sets verification flags on the store of every connection's TLS
  // context, from whichever thread runs the call. Were that store the shared anchors, one
  // call's settings would reach every other call, and calls in parallel would write to it
  // at once. A flag that no chain here can pass shows where such a write lands.
  ASSERT_TRUE(settings.trust_anchors);
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()),
                                                            SSL_CTX_free);
  ASSERT_TRUE(context);
  settings.trust_anchors->install(context.get());
  X509_STORE_set_flags(SSL_CTX_get_cert_store(context.get()), X509_V_FLAG_CRL_CHECK);

  auto response = http::send(get(https_server->origin() + "/__test/echo"), settings);
  ASSERT_TRUE(response.has_value()) << response.error();
  EXPECT_EQ(response->status, 200);
}

TEST_F(HttpClientTest, CertificateForAnotherHostIsRefused) {
  testing::TempDir dir;
  auto files = devserver::write_test_certificates(dir.path(), "DNS:other.example");
  ASSERT_TRUE(files.has_value()) << files.error();
  httplib::SSLServer server(files->certificate.c_str(), files->key.c_str());
  server.Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("{}", "application/json");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&server] { server.listen_after_bind(); });
  // Stopped before its loop runs, the server would never end it, and the join below hang.
  if (!testing::eventually([&] { return server.is_running(); })) {
    server.stop();
    serving.join();
    FAIL() << "the test server did not start listening";
  }

  http::Settings trusting = settings;
  trusting.trust_anchors = http::TrustAnchors::builtin_and(testing::read_file(files->root)).value();
  const std::string address = "https://127.0.0.1:" + std::to_string(port) + "/";
  auto response = http::send(get(address), trusting);
  server.stop();
  serving.join();
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error(), "error sending request for url (" + address + ")");
}

TEST_F(HttpClientTest, PlainHttpIsUsedUnchanged) {
  auto response = http::send(get(http_server->origin() + "/__test/echo"), settings);
  ASSERT_TRUE(response.has_value()) << response.error();
  EXPECT_EQ(echoed(*response).at("target"), "/__test/echo");
}

TEST_F(HttpClientTest, TenRedirectsAreFollowedAndTheEleventhFails) {
  for (const auto* origin : {&http_server, &https_server}) {
    const std::string base = (*origin)->origin();
    for (int code : {301, 302, 303, 307, 308}) {
      auto followed =
          http::send(get(base + "/__test/redirect?hops=10&code=" + std::to_string(code)), settings);
      ASSERT_TRUE(followed.has_value()) << followed.error();
      EXPECT_EQ(followed->status, 200);
      EXPECT_EQ(echoed(*followed).at("target"),
                "/__test/redirect?hops=0&code=" + std::to_string(code));
    }
    auto refused = http::send(get(base + "/__test/redirect?hops=11&code=302"), settings);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(),
              "error following redirect for url (" + base + "/__test/redirect?hops=1&code=302)");
  }
}

TEST_F(HttpClientTest, AuthorizationStaysOnTheOriginalHost) {
  struct Case {
    std::string path;
    std::size_t expected;
  };
  const Case cases[] = {{"/__test/redirect?hops=2", 1}, {"/__test/cross-host", 0}};
  for (const auto* origin : {&http_server, &https_server}) {
    for (const auto& c : cases) {
      http::Request request = get((*origin)->origin() + c.path);
      request.headers = {{"Authorization", "Bearer secret-token"}};
      auto response = http::send(request, settings);
      ASSERT_TRUE(response.has_value()) << response.error();
      EXPECT_EQ(header_values(echoed(*response), "Authorization").size(), c.expected) << c.path;
    }
  }
}

TEST_F(HttpClientTest, BuilderErrorsSendNothing) {
  struct Case {
    std::string url;
    std::vector<http::Header> headers;
    std::string expected;
  };
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  const std::string good = server.url("/x");
  const Case cases[] = {
      {"", {}, "builder error"},
      {"/api/desktop/v1/auth/login", {}, "builder error"},
      {"not a url", {}, "builder error"},
      {"http://", {}, "builder error"},
      {"ftp://example.com/file?x=1", {}, "builder error for url (ftp://example.com/file?x=1)"},
      {"mailto:someone@example.com", {}, "builder error for url (mailto:someone@example.com)"},
      {"file:///etc/passwd", {}, "builder error for url (file:///etc/passwd)"},
      {good, {{"Authorization", "Bearer a\nInjected: yes"}}, "builder error"},
      {good, {{"Authorization", "Bearer a\rb"}}, "builder error"},
      {good, {{"X", std::string("a\0b", 3)}}, "builder error"},
      {good, {{"X", "a\x7f"}}, "builder error"},
      {good, {{"Bad Name", "v"}}, "builder error"},
      {good, {{"", "v"}}, "builder error"},
  };
  for (const auto& c : cases) {
    http::Request request = get(c.url);
    request.headers = c.headers;
    auto response = http::send(request, settings);
    ASSERT_FALSE(response.has_value()) << c.url;
    EXPECT_EQ(response.error(), c.expected) << c.url;
  }
  EXPECT_TRUE(server.requests().empty());

  // Tabs and bytes above ASCII are valid in a header value.
  http::Request fine = get(good);
  fine.headers = {{"X", "a\tb \xC3\xA9"}};
  EXPECT_TRUE(http::send(fine, settings).has_value());
}

TEST_F(HttpClientTest, SendingFailuresNameTheAddressButNeverItsPassword) {
  const std::string port = std::to_string(closed_port());
  struct Case {
    std::string url;
    std::string shown;
  };
  const Case cases[] = {
      {"http://127.0.0.1:" + port + "/a/b?c=d", "http://127.0.0.1:" + port + "/a/b?c=d"},
      {"http://user:hunter2@127.0.0.1:" + port + "/x#frag", "http://127.0.0.1:" + port + "/x"},
      {"HTTP://127.0.0.1:" + port, "http://127.0.0.1:" + port + "/"},
      {"http://name.invalid/", "http://name.invalid/"},
  };
  for (const auto& c : cases) {
    auto response = http::send(get(c.url), settings);
    ASSERT_FALSE(response.has_value()) << c.url;
    EXPECT_EQ(response.error(), "error sending request for url (" + c.shown + ")");
  }
}

TEST_F(HttpClientTest, ServerThatHangsUpBeforeAnsweringIsASendingError) {
  RawServer rude("HTTP/1.1 2");
  auto cut = http::send(get(rude.url("/q")), settings);
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(cut.error(), "error sending request for url (" + rude.url("/q") + ")");
}

TEST_F(HttpClientTest, SilentServerEndsInTheTimeoutText) {
  RawServer silent("");
  http::Settings quick = settings;
  quick.total_timeout = std::chrono::milliseconds(300);
  auto started = std::chrono::steady_clock::now();
  auto response = http::send(get(silent.url("/slow?x=1")), quick);
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error(), "operation timed out for url (" + silent.url("/slow?x=1") + ")");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(HttpClientTest, AStoppedExchangeGivesUpAndANewOneIsNotStarted) {
  RawServer silent("");
  const std::string address = silent.url("/held");
  shell::StopSource stop;
  http::Settings stoppable = settings;
  stoppable.cancel = stop.get_token();

  // Stopped while the server holds the request: the client's time limits are not waited for.
  auto held = std::async(std::launch::async, [&] { return http::send(get(address), stoppable); });
  const bool arrived = testing::eventually([&] { return !silent.requests().empty(); });
  stop.request_stop();  // whatever happened, so the call ends and the failure is reported
  ASSERT_TRUE(arrived) << "the request never reached the server";
  auto given_up = held.get();
  ASSERT_FALSE(given_up.has_value());
  EXPECT_EQ(given_up.error(), "error sending request for url (" + address + ")");

  // Once stopped, nothing more goes out.
  auto refused = http::send(get(address), stoppable);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "error sending request for url (" + address + ")");
  EXPECT_EQ(silent.requests().size(), 1u);
}

// A stop that comes while the name of the host is still being looked up: the system's
// resolver runs on a thread of libcurl's, and the exchange must not wait for it to give up
// (the application's end waits for the exchange, and holds its single-instance lock meanwhile).
TEST(HttpClientNameLookup, AStopDuringALookupIsNotHeldUpByTheResolver) {
  using namespace std::chrono_literals;
  const std::string address = "http://quorvel-desktop.test/held";
  auto outcome = testing::with_silent_name_server([&](int name_server) -> std::string {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"})
      ::unsetenv(name);
    shell::StopSource stop;
    http::Settings stoppable;
    stoppable.cancel = stop.get_token();
    auto sent = std::make_shared<std::promise<std::expected<http::Response, std::string>>>();
    auto answer = sent->get_future();
    std::thread([sent, stoppable, address] {
      sent->set_value(http::send(get(address), stoppable));
    }).detach();
    pollfd query{name_server, POLLIN, 0};
    if (::poll(&query, 1, 10'000) != 1) return "no name query reached the name server";
    stop.request_stop();
    // The resolver waits 20 s for the silent server; giving up does not.
    if (answer.wait_for(5s) != std::future_status::ready) return "still waiting 5 s after the stop";
    auto given_up = answer.get();
    return given_up ? "answered" : given_up.error();
  });
  if (!outcome && outcome.error().unavailable) GTEST_SKIP() << outcome.error().text;
  ASSERT_TRUE(outcome) << outcome.error().text;
  EXPECT_EQ(*outcome, "error sending request for url (" + address + ")");
}

TEST_F(HttpClientTest, BodyCapAndBrokenBodies) {
  struct Case {
    std::string path;
    std::optional<std::string> error;
  };
  http::Settings capped = settings;
  capped.max_body_bytes = 1 << 20;
  const std::string cap = std::to_string(1 << 20);
  const std::string over = std::to_string((1 << 20) + 1);
  const Case cases[] = {
      {"/__test/huge?bytes=" + cap, std::nullopt},
      {"/__test/huge?chunked=1&bytes=" + cap, std::nullopt},
      {"/__test/huge?bytes=" + over, "request or response body error"},
      {"/__test/huge?chunked=1&bytes=" + over, "request or response body error"},
      {"/__test/reset?declared=5000&bytes=100", "request or response body error"},
  };
  for (const auto* origin : {&http_server, &https_server}) {
    for (const auto& c : cases) {
      auto response = http::send(get((*origin)->origin() + c.path), capped);
      if (c.error) {
        ASSERT_FALSE(response.has_value()) << c.path;
        EXPECT_EQ(response.error(), *c.error) << c.path;
      } else {
        ASSERT_TRUE(response.has_value()) << c.path << ": " << response.error();
        EXPECT_EQ(response->body.size(), std::size_t{1} << 20);
      }
    }
  }
}

TEST_F(HttpClientTest, ErrorBodiesCanBeLeftUnread) {
  // Declares a long body but sends only a few bytes of it.
  RawServer stalling("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 100000\r\n\r\nabc");
  http::Settings quick = settings;
  quick.total_timeout = std::chrono::seconds(2);
  http::Request request = get(stalling.url());
  request.read_error_bodies = false;
  auto response = http::send(request, quick);
  ASSERT_TRUE(response.has_value()) << response.error();
  EXPECT_EQ(response->status, 503);
  EXPECT_EQ(response->body, "");
  request.read_error_bodies = true;
  auto read = http::send(request, quick);
  ASSERT_FALSE(read.has_value());
  // Read after all, the body ends early when the server hangs up.
  EXPECT_EQ(read.error(), "request or response body error");
}

TEST_F(HttpClientTest, ProxiesFromTheEnvironment) {
  TinyProxy proxy;
  const std::string plain = http_server->origin() + "/__test/echo";
  const std::string secure = https_server->origin() + "/__test/echo";
  const std::string secure_authority = "127.0.0.1:" + std::to_string(https_server->port());

  // http through HTTP_PROXY: the proxy answers itself, naming the absolute address.
  env.set("HTTP_PROXY", proxy.url());
  auto via = http::send(get(plain), settings);
  ASSERT_TRUE(via.has_value()) << via.error();
  EXPECT_EQ(Json::parse(via->body)["data"]["proxied"], "GET " + plain + " HTTP/1.1");

  // https through HTTPS_PROXY: a tunnel to the real server, TLS end to end.
  env.set("HTTPS_PROXY", proxy.url());
  auto tunnelled = http::send(get(secure), settings);
  ASSERT_TRUE(tunnelled.has_value()) << tunnelled.error();
  EXPECT_EQ(echoed(*tunnelled).at("target"), "/__test/echo");
  EXPECT_EQ(proxy.request_lines().back(), "CONNECT " + secure_authority + " HTTP/1.1");

  // Hosts in NO_PROXY are reached directly.
  const std::size_t seen = proxy.request_lines().size();
  env.set("NO_PROXY", "example.com,127.0.0.1");
  ASSERT_TRUE(http::send(get(secure), settings).has_value());
  ASSERT_TRUE(http::send(get(plain), settings).has_value());
  EXPECT_EQ(proxy.request_lines().size(), seen);

  // Lower case is read when upper case is not set; ALL_PROXY serves both schemes.
  env.clear("NO_PROXY");
  env.clear("HTTPS_PROXY");
  env.clear("HTTP_PROXY");
  env.set("all_proxy", proxy.url());
  ASSERT_TRUE(http::send(get(plain), settings).has_value());
  EXPECT_EQ(proxy.request_lines().size(), seen + 1);
}

TEST_F(HttpClientTest, EveryAddressOfARedirectChainTakesItsOwnProxy) {
  TinyProxy proxy;
  // From http to https: the other way round is never followed.
  const std::string secure_authority = "localhost:" + std::to_string(https_server->port());
  const std::string secure_target = "https://" + secure_authority + "/__test/echo";
  const std::string from_plain = http_server->origin() + "/__test/redirect-to?url=" + secure_target;
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> env;
    bool secure_hop_proxied;
  };
  const Case cases[] = {
      // The first address has no proxy; the second one has its own all the same.
      {.name = "only HTTPS_PROXY",
       .env = {{"HTTPS_PROXY", proxy.url()}},
       .secure_hop_proxied = true},
      {.name = "the second host in NO_PROXY",
       .env = {{"HTTPS_PROXY", proxy.url()}, {"NO_PROXY", "localhost"}},
       .secure_hop_proxied = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, value] : c.env) env.set(name, value);
    const std::size_t seen = proxy.request_lines().size();
    auto response = http::send(get(from_plain), settings);
    for (const auto& [name, value] : c.env) env.clear(name);
    ASSERT_TRUE(response.has_value()) << response.error();
    auto lines = proxy.request_lines();
    std::vector<std::string> fresh(lines.begin() + static_cast<long>(seen), lines.end());
    if (c.secure_hop_proxied) {
      EXPECT_EQ(fresh, (std::vector<std::string>{"CONNECT " + secure_authority + " HTTP/1.1"}));
    } else {
      EXPECT_TRUE(fresh.empty()) << "the https hop went direct";
    }
    EXPECT_EQ(echoed(*response).at("target"), "/__test/echo");
  }
}

// A redirect never takes a request from https to plain http, nor a body that a 307 or 308
// would repeat to another origin: such a redirect fails with its reason and the other
// address gets nothing. Redirects on the request's own origin keep their body.
TEST_F(HttpClientTest, RedirectsKeepTheBodyAtItsOriginAndOffPlainHttp) {
  RawServer elsewhere("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  const std::string plain_target = elsewhere.url("/took");
  struct Case {
    std::string what;
    std::string from;  // a server's origin
    std::string target;
    int code;
    bool body;
    std::string error;  // empty: followed
  };
  const std::string secure = https_server->origin();
  const std::string plain = http_server->origin();
  const std::string other_secure = "https://localhost:" + std::to_string(https_server->port());
  const Case cases[] = {
      {.what = "https to http, 307 with a body",
       .from = secure,
       .target = plain_target,
       .code = 307,
       .body = true,
       .error = "redirect from https to http refused"},
      {.what = "https to http, 302 without one",
       .from = secure,
       .target = plain_target,
       .code = 302,
       .body = false,
       .error = "redirect from https to http refused"},
      {.what = "https to http, 308 without one",
       .from = secure,
       .target = plain_target,
       .code = 308,
       .body = false,
       .error = "redirect from https to http refused"},
      {.what = "307 with a body to another origin",
       .from = plain,
       .target = plain_target,
       .code = 307,
       .body = true,
       .error = "redirect of the request body to another origin refused"},
      {.what = "308 with a body to another origin",
       .from = plain,
       .target = plain_target,
       .code = 308,
       .body = true,
       .error = "redirect of the request body to another origin refused"},
      {.what = "307 with a body to another https origin",
       .from = secure,
       .target = other_secure + "/__test/echo",
       .code = 307,
       .body = true,
       .error = "redirect of the request body to another origin refused"},
      {.what = "307 without a body to another origin",
       .from = plain,
       .target = plain_target,
       .code = 307,
       .body = false,
       .error = ""},
      {.what = "303 after a body, as a GET without it",
       .from = plain,
       .target = plain_target,
       .code = 303,
       .body = true,
       .error = ""},
      {.what = "same-origin 307 over https keeps the body",
       .from = secure,
       .target = secure + "/__test/echo",
       .code = 307,
       .body = true,
       .error = ""},
      {.what = "same-origin 308 keeps the body",
       .from = plain,
       .target = plain + "/__test/echo",
       .code = 308,
       .body = true,
       .error = ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    http::Request request;
    request.method = c.body ? "POST" : "GET";
    if (c.body) request.body = R"({"code":"123456","email":"a@b.c"})";
    request.url = c.from + "/__test/redirect-to?url=" + url::encode_query_value(c.target) +
                  "&code=" + std::to_string(c.code);
    const auto before = elsewhere.requests().size();
    auto response = http::send(request, settings);
    const auto arrived = elsewhere.requests().size() - before;
    if (!c.error.empty()) {
      ASSERT_FALSE(response.has_value());
      EXPECT_EQ(response.error(), c.error + " for url (" + request.url + ")");
      EXPECT_EQ(arrived, 0u) << "nothing reached the other address";
      continue;
    }
    ASSERT_TRUE(response.has_value()) << response.error();
    if (c.target == plain_target) {
      ASSERT_EQ(arrived, 1u);
      const auto got = elsewhere.requests().back();
      EXPECT_TRUE(got.starts_with("GET /took HTTP/1.1\r\n")) << got;
      EXPECT_EQ(got.find("123456"), std::string::npos) << "no body went along";
    } else {
      EXPECT_EQ(echoed(*response).at("body"), request.body.value_or(""));
    }
  }
}

TEST_F(HttpClientTest, UnreachableProxyIsASendingErrorForTheRequestedAddress) {
  const std::string address = https_server->origin() + "/__test/echo";
  env.set("HTTPS_PROXY", "http://user:proxy-secret@127.0.0.1:" + std::to_string(closed_port()));
  auto response = http::send(get(address), settings);
  ASSERT_FALSE(response.has_value());
  EXPECT_EQ(response.error(), "error sending request for url (" + address + ")");
}

TEST(ReasonPhrase, KnownAndUnknownCodes) {
  const std::pair<int, std::string_view> cases[] = {
      {200, "OK"}, {404, "Not Found"}, {503, "Service Unavailable"}, {599, ""}, {0, ""}};
  for (const auto& [status, phrase] : cases) EXPECT_EQ(http::reason_phrase(status), phrase);
}

}  // namespace
}  // namespace quorvel
