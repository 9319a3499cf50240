#include "service/api.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "loopback.hpp"
#include "service_fixture.hpp"
#include "url/url.hpp"

namespace quorvel {
namespace {

using shell::Json;
using testing::describe;
using testing::RawServer;
using testing::ServiceTest;

// Starts the text of each decoding failure in the first table, so its rows hold just the part that
// differs. For args(5) the whole error is this prefix followed by "invalid type: integer `5`,
// expected struct ApiFetchArgs".
constexpr std::string_view kPrefix = "invalid args `args` for command `api_fetch`: ";

// Puts the record under the single key the command reads, as a caller's payload does. The rows
// about a missing or misspelt key build their payload by hand instead, because this helper would
// supply the right one.
shell::Payload args(Json record) {
  return Json{{"args", std::move(record)}};
}

// The rows also fix which failure wins when several apply. A record with just path 5 reports the
// wrong type, not the missing apiUrl, so field types are reported before missing fields. In the
// sequence form [5] fails on its first element's type, while ["h"] gets past that element and
// fails on length 1 of 5. Key and field names are case-sensitive: "Args" and "apiurl" count as
// missing.
TEST(ApiFetchArgs, DecodingFailuresAndTheirTexts) {
  struct Case {
    shell::Payload payload;
    std::string message;
  };
  const Case cases[] = {
      {shell::Bytes{1, 2},
       "command api_fetch expected a value for key args but the IPC call used a bytes payload"},
      {Json::object(), "command api_fetch missing required key args"},
      {Json::array(), "command api_fetch missing required key args"},
      {Json{{"Args", Json::object()}}, "command api_fetch missing required key args"},
      {args("x"), "invalid type: string \"x\", expected struct ApiFetchArgs"},
      {args(nullptr), "invalid type: null, expected struct ApiFetchArgs"},
      {args(5), "invalid type: integer `5`, expected struct ApiFetchArgs"},
      {args(Json::object()), "missing field `apiUrl`"},
      {args({{"apiUrl", "http://h"}}), "missing field `path`"},
      {args({{"apiurl", "http://h"}, {"path", "p"}}), "missing field `apiUrl`"},
      {args({{"path", 5}}), "invalid type: integer `5`, expected a string"},
      {args({{"apiUrl", nullptr}, {"path", "p"}}), "invalid type: null, expected a string"},
      {args({{"apiUrl", "h"}, {"path", "p"}, {"method", 1.5}}),
       "invalid type: floating point `1.5`, expected a string"},
      {args({{"apiUrl", "h"}, {"path", "p"}, {"token", false}}),
       "invalid type: boolean `false`, expected a string"},
      {args({{"apiUrl", "h"}, {"path", "p"}, {"token", Json::array()}}),
       "invalid type: sequence, expected a string"},
      {args(Json::array({"h"})), "invalid length 1, expected struct ApiFetchArgs with 5 elements"},
      {args(Json::array({"h", "p", nullptr, nullptr, nullptr, 6})),
       "invalid length 6, expected fewer elements in array"},
      {args(Json::array({5})), "invalid type: integer `5`, expected a string"},
      {args(Json::array({"h", "p", Json::object(), nullptr, nullptr})),
       "invalid type: map, expected a string"},
  };
  for (const auto& c : cases) {
    auto decoded = decode_api_fetch_args(c.payload);
    // Stops at a row that decodes after all, since error() may not be read from an expected that
    // holds a value.
    ASSERT_FALSE(decoded.has_value()) << c.message;
    EXPECT_EQ(decoded.error(), std::string(kPrefix) + c.message);
    // The command itself answers with the same text and sends nothing.
    EXPECT_EQ(api_fetch(c.payload).error(), decoded.error());
  }
}

// Arguments come either as a record with named fields in any order or as a sequence in the fixed
// order apiUrl, path, method, body, token. Unknown fields such as "extra" are ignored, and a null
// optional field decodes to no value.
TEST(ApiFetchArgs, RecordAndSequenceFormsDecodeAlike) {
  auto record = decode_api_fetch_args(args({{"token", "t"},
                                            {"extra", 1},
                                            {"body", false},
                                            {"method", nullptr},
                                            {"path", "p"},
                                            {"apiUrl", "h"}}));
  ASSERT_TRUE(record.has_value()) << record.error();
  EXPECT_EQ(record->api_url, "h");
  EXPECT_EQ(record->path, "p");
  EXPECT_EQ(record->method, std::nullopt);
  // False is a body to send, not a missing one. Code that tested the body for truth instead of
  // presence would lose it.
  EXPECT_EQ(record->body, Json(false));
  EXPECT_EQ(record->token, "t");

  auto sequence = decode_api_fetch_args(args(Json::array({"h", "p", "post", nullptr, nullptr})));
  ASSERT_TRUE(sequence.has_value()) << sequence.error();
  // Decoding keeps the method as written; the upper case seen on the wire comes later in the
  // command.
  EXPECT_EQ(sequence->method, "post");
  EXPECT_EQ(sequence->body, std::nullopt);
  EXPECT_EQ(sequence->token, std::nullopt);
}

// All slashes at the end of the base and at the start of the path give way to a single one, so
// "api///" and "//auth" become "api/auth". Slashes elsewhere stay, as in "p//q/" or inside a
// query. An empty path still gets the slash, and an empty base gives an address with no host.
TEST(ApiAddress, JoinsWithOneSlash) {
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"https://q.app/api/desktop/v1", "auth/login", "https://q.app/api/desktop/v1/auth/login"},
      {"https://q.app/api///", "//auth/login", "https://q.app/api/auth/login"},
      {"https://q.app/api", "", "https://q.app/api/"},
      {"", "auth/login", "/auth/login"},
      {"b/", "p?q=/x/", "b/p?q=/x/"},
      {"b", "p//q/", "b/p//q/"},
  };
  for (const auto& [base, path, joined] : cases) EXPECT_EQ(join_api_address(base, path), joined);
}

// A path that would take the request, and its token, out of the API is refused before
// anything is sent; plain paths, with queries and empty segments, go out as always.
TEST(ApiPath, OnlyPlainSegmentsBelowTheApi) {
  // The Content-Length of 20 is the exact size of the JSON after it. Its data member is 1, which
  // is what the plain paths below must return.
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n{\"ok\":true,\"data\":1}");
  const std::string api = server.url("/api/desktop/v1");
  // Dot segments come bare, with one or both dots percent-encoded in either case, and behind plain
  // or encoded slashes and backslashes. URL parsers that follow the WHATWG standard read %2e as a
  // dot in such segments and a backslash as a slash in http addresses, so comparing with ".."
  // alone would let several of these through. A backslash is refused even with no dots near it, as
  // in "auth\login".
  const std::string escaping[] = {
      "../../../admin",
      "auth/../../admin",
      "..",
      ".",
      "auth/./login",
      "%2e%2e/%2e%2e/%2E%2E/admin",
      "%2e./admin",
      ".%2E/admin",
      "..\\..\\..\\admin",
      "auth\\login",
      "..%2fadmin",
      "..%5Cadmin",
      "auth%2F..%2F..%2Fadmin",
      "/../admin",
  };
  for (const auto& path : escaping) {
    Json args = {{"apiUrl", api}, {"path", path}, {"token", "secret-token"}};
    // The error quotes the path exactly as given, not a decoded form, and does not contain the
    // token.
    EXPECT_EQ(api_fetch(Json{{"args", args}}).error(), "path is not under the desktop API: " + path)
        << path;
  }
  // Has to come before the plain paths are fetched: the server's list grows with each request, so
  // later it could no longer show that the refused paths sent nothing.
  EXPECT_TRUE(server.requests().empty()) << "nothing sent";
  // Dots matter just where they make up a whole path segment. After "?" or "#" they are data, and
  // "..c" or "d.." are ordinary names. The empty path addresses the API's root.
  const std::string plain[] = {"auth/login",  "app/update?platform=x&current=../..",
                               "a//b/",       "session/webview#..",
                               "a.b/..c/d..", ""};
  for (const auto& path : plain) {
    Json args = {{"apiUrl", api}, {"path", path}};
    EXPECT_EQ(api_fetch(Json{{"args", args}}), Json(1)) << path;
  }
  // One request for each plain path, and still none from the refused ones, since the list covers
  // the whole test.
  EXPECT_EQ(server.requests().size(), std::size(plain));
}

// Names sort by their bytes, so "B" (0x42) comes before "_" (0x5F), then "a", "ab", "b", and "é"
// last, as its UTF-8 starts with 0xC3. Objects inside arrays are sorted too, but array elements
// keep their order. Letters beyond ASCII are written as they are, while control characters are
// escaped.
TEST(ApiBody, CompactWithMembersInByteOrderAtEveryDepth) {
  const std::pair<Json, std::string> cases[] = {
      {Json::parse(R"({"email":"a@b","code":"123456","name":"Quorvel Desktop"})"),
       R"({"code":"123456","email":"a@b","name":"Quorvel Desktop"})"},
      {Json::object(), "{}"},
      {false, "false"},
      {0, "0"},
      {"x", R"("x")"},
      {Json::parse(R"({"b":{"z":1,"a":[{"y":1,"x":2}]},"B":1,"_":2,"a":3,"é":4,"ab":5})"),
       R"({"B":1,"_":2,"a":3,"ab":5,"b":{"a":[{"x":2,"y":1}],"z":1},"é":4})"},
      {Json::parse(R"([3,{"b":"\n","a":"é\u0001"}])"), "[3,{\"a\":\"é\\u0001\",\"b\":\"\\n\"}]"},
  };
  for (const auto& [body, text] : cases) EXPECT_EQ(request_body_text(body), text);
}

// The stand-in server answers with the status, Content-Type and body that the address asks for.
class ApiFetchTest : public ServiceTest {
 protected:
  // Builds a path whose query tells the server what to answer. Type and body are encoded because
  // the rows hold quotes, angle brackets, spaces and raw bytes that would otherwise break the
  // query. With no type the parameter is left out altogether, which is not the same as asking for
  // an empty one.
  std::string status_path(int code, std::optional<std::string> type, std::string_view body) {
    std::string path = "__test/status?code=" + std::to_string(code);
    if (type) path += "&type=" + url::encode_query_value(*type);
    return path + "&body=" + url::encode_query_value(body);
  }
  std::expected<Json, std::string> fetch(Json record) {
    return api_fetch(args(std::move(record)), settings);
  }
};

// Whether the body parses decides first. If it does not, a 404 gets its own text whatever its
// type, then a type containing lower-case "text/html" is called a web page, and the rest cannot be
// read. If it does parse, status and type no longer affect success: an object with ok exactly true
// yields its data, even null, or the whole object when data is missing. Otherwise the reject text
// is status:code:error, with "error" and "Request failed" standing in for members that are not
// strings. An empty error string is kept.
TEST_F(ApiFetchTest, DecisionRows) {
  struct Case {
    int status;
    std::optional<std::string> type;
    std::string body;
    std::expected<Json, std::string> expected;
  };
  auto reject = [](std::string text) { return std::unexpected(std::move(text)); };
  // Two hundred arrays opened and none closed: not JSON, and deeply nested as well, yet it must
  // end in the ordinary unreadable-response text.
  const std::string nested(200, '[');
  const Case cases[] = {
      // Rows 1 to 3: not JSON.
      {404, "text/html", "<h1>Not here</h1>",
       reject("404:invalid:Desktop API is not available on this server yet (404).")},
      {404, "application/json", "",
       reject("404:invalid:Desktop API is not available on this "
              "server yet (404).")},
      {502, "text/html; charset=utf-8", "<h1>Bad gateway</h1>",
       reject("502:invalid:Server returned a web page instead of JSON.")},
      {200, "application/xhtml+xml, text/html", "<p>",
       reject("200:invalid:Server returned a web page instead of JSON.")},
      {502, "TEXT/HTML", "<h1>Bad gateway</h1>",
       reject("502:invalid:Could not read the server response.")},
      {204, std::nullopt, "", reject("204:invalid:Could not read the server response.")},
      {200, "application/json", "", reject("200:invalid:Could not read the server response.")},
      {200, "application/json", " \t\r\n ",
       reject("200:invalid:Could not read the server response.")},
      {200, "application/json", R"({"ok":true} x)",
       reject("200:invalid:Could not read the server response.")},
      {200, "application/json", R"({"ok":true}{"ok":true})",
       reject("200:invalid:Could not read the server response.")},
      {500, "text/html", R"({"ok":true}})",
       reject("500:invalid:Server returned a web page instead of JSON.")},
      {200, "application/json", nested, reject("200:invalid:Could not read the server response.")},
      // Row 4: success, whatever the status.
      {200, "application/json", " \n{\"ok\":true,\"data\":1}\r\n\t", 1},
      {500, "application/json", R"({"ok":true,"data":{"a":1}})", Json{{"a", 1}}},
      {200, "text/html", R"({"ok":true,"data":null})", nullptr},
      {201, "application/json", R"({"ok":true,"x":[2]})", Json{{"ok", true}, {"x", {2}}}},
      {200, "application/json", "{\"ok\":true,\"data\":\"a\xFF\xC3z\"}", "a\uFFFD\uFFFDz"},
      // Row 5: any other JSON value.
      {200, "application/json", R"({"ok":false})", reject("200:error:Request failed")},
      {200, "application/json", R"([{"ok":true}])", reject("200:error:Request failed")},
      {200, "application/json", R"({"ok":"true","data":1})", reject("200:error:Request failed")},
      {200, "application/json", R"({"ok":1,"data":1})", reject("200:error:Request failed")},
      {200, "application/json", "null", reject("200:error:Request failed")},
      {200, "application/json", R"("ok")", reject("200:error:Request failed")},
      {401, "application/json", R"({"ok":false,"code":"unauthorized","error":"Session: expired"})",
       reject("401:unauthorized:Session: expired")},
      {418, "application/json", R"({"ok":false,"code":5,"error":["x"]})",
       reject("418:error:Request failed")},
      {400, "application/json", R"({"code":"bad","error":""})", reject("400:bad:")},
      {409, "application/json", R"({"OK":true,"Code":"x"})", reject("409:error:Request failed")},
  };
  for (const auto& c : cases) {
    auto answer =
        fetch({{"apiUrl", http_server->origin()}, {"path", status_path(c.status, c.type, c.body)}});
    // Both sides are turned into text so that values and rejections compare alike and a mismatch
    // prints readably. The check does not stop the loop, so one run shows all the rows that fail.
    EXPECT_EQ(describe(answer), describe(c.expected)) << c.status << " " << c.body;
  }
}

// Repeated headers and a raw 0xE9 byte need an answer written by hand, hence RawServer. The body
// "<h1>" is not JSON and the status is not 404, so the text depends on Content-Type alone. With
// two headers the first one counts. The byte 0xE9 makes the whole value unusable although it
// begins with text/html, while a tab does no harm.
TEST_F(ApiFetchTest, ContentTypeIsTheFirstValueAndOnlyWhenVisibleAscii) {
  struct Case {
    std::string headers;
    std::string expected;
  };
  const Case cases[] = {
      {"Content-Type: text/html\r\nContent-Type: text/plain\r\n",
       "500:invalid:Server returned a web page instead of JSON."},
      {"Content-Type: text/plain\r\nContent-Type: text/html\r\n",
       "500:invalid:Could not read the server response."},
      {"Content-Type: text/html;\tq=\"\xE9\"\r\n",
       "500:invalid:Could not read the server response."},
      {"Content-Type: text/html;\tq=1\r\n",
       "500:invalid:Server returned a web page instead of JSON."},
      {"", "500:invalid:Could not read the server response."},
  };
  for (const auto& c : cases) {
    // The headers are part of the canned answer, so each row needs a server of its own.
    RawServer server("HTTP/1.1 500 Internal Server Error\r\n" + c.headers +
                     "Content-Length: 4\r\nConnection: close\r\n\r\n<h1>");
    auto answer = fetch({{"apiUrl", server.url("/api")}, {"path", "x"}});
    EXPECT_EQ(describe(answer), "reject: " + c.expected) << c.headers;
  }
}

// Methods go out in upper case, with GET when none is given. A null body sends neither
// Content-Type nor Content-Length, while {}, false and 0 are real bodies, and GET may carry one
// too. An empty token sends no Authorization; any other goes out untrimmed, so " tok en " gives
// two spaces after Bearer.
TEST_F(ApiFetchTest, MethodsHeadersAndBodyOnTheWire) {
  struct Case {
    Json method;
    Json body;
    Json token;
    std::string request_line;
    // Whole header lines that must appear exactly, whereas absent holds bare header names.
    std::vector<std::string> present;
    std::vector<std::string> absent;
    std::string wire_body;
  };
  const Case cases[] = {
      {nullptr,
       nullptr,
       nullptr,
       "GET /api/auth/login?x=1 HTTP/1.1",
       {"Accept: application/json"},
       {"Authorization", "Content-Type", "Content-Length"},
       ""},
      {"post",
       Json{{"email", "a@b"}, {"code", "1"}, {"name", "n"}},
       "",
       "POST /api/auth/login?x=1 HTTP/1.1",
       {"Accept: application/json", "Content-Type: application/json"},
       {"Authorization"},
       R"({"code":"1","email":"a@b","name":"n"})"},
      {"Delete",
       Json::object(),
       " tok en ",
       "DELETE /api/auth/login?x=1 HTTP/1.1",
       {"Authorization: Bearer  tok en ", "Content-Type: application/json"},
       {},
       "{}"},
      {"put",
       false,
       "t",
       "PUT /api/auth/login?x=1 HTTP/1.1",
       {"Authorization: Bearer t", "Content-Type: application/json"},
       {},
       "false"},
      {"pAtCh",
       0,
       nullptr,
       "PATCH /api/auth/login?x=1 HTTP/1.1",
       {"Content-Type: application/json"},
       {"Authorization"},
       "0"},
      {"get",
       "x",
       nullptr,
       "GET /api/auth/login?x=1 HTTP/1.1",
       {"Content-Type: application/json"},
       {},
       R"("x")"},
  };
  // The 11 bytes of body have no data member, so the command returns the whole object. Closing the
  // connection makes each case open a new one.
  RawServer server(
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n"
      "Connection: close\r\n\r\n{\"ok\":true}");
  for (const auto& c : cases) {
    // The base ends with a slash and the path starts with one, yet the request lines above show
    // just one between them.
    Json record = {{"apiUrl", server.url("/api/")}, {"path", "/auth/login?x=1"}};
    // A null method is left out of the record, which tests the missing field; body and token are
    // passed on even when null.
    if (!c.method.is_null()) record["method"] = c.method;
    record["body"] = c.body;
    record["token"] = c.token;
    auto answer = fetch(record);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, Json({{"ok", true}}));
    const std::string raw = server.requests().back();
    SCOPED_TRACE(raw);
    EXPECT_TRUE(raw.starts_with(c.request_line + "\r\n"));
    for (const auto& line : c.present)
      EXPECT_NE(raw.find("\r\n" + line + "\r\n"), std::string::npos);
    // The line break before the name and the colon after it keep the search from matching the same
    // word inside a value.
    for (const auto& name : c.absent) EXPECT_EQ(raw.find("\r\n" + name + ":"), std::string::npos);
    EXPECT_EQ(raw.find("Accept: */*"), std::string::npos);
    // The body starts four characters after the start of the blank line that ends the headers.
    EXPECT_EQ(raw.substr(raw.find("\r\n\r\n") + 4), c.wire_body);
  }
}

TEST_F(ApiFetchTest, RefusedBeforeSending) {
  struct Case {
    Json record;
    std::string expected;
  };
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  const std::string api = server.url("/api");
  const Case cases[] = {
      {{{"apiUrl", api}, {"path", "p"}, {"method", "HEAD"}}, "unsupported method: HEAD"},
      {{{"apiUrl", api}, {"path", "p"}, {"method", ""}}, "unsupported method: "},
      {{{"apiUrl", api}, {"path", "p"}, {"method", " get"}}, "unsupported method:  GET"},
      {{{"apiUrl", api},
        {"path", "p"},
        {"method",
         "stra\xC3\x9F"
         "e"}},
       "unsupported method: STRASSE"},
      {{{"apiUrl", "not a url"}, {"path", "p"}, {"method", "OPTIONS"}},
       "unsupported method: OPTIONS"},
      {{{"apiUrl", ""}, {"path", "auth/login"}}, "builder error"},
      {{{"apiUrl", "ftp://h"}, {"path", "x"}}, "builder error for url (ftp://h/x)"},
      {{{"apiUrl", api}, {"path", "p"}, {"token", "a\nb"}}, "builder error"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(fetch(c.record)), "reject: " + c.expected) << c.record.dump();
  }
  // The rows that use the server's address could have reached it, so an empty list shows that they
  // were stopped earlier.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ApiFetchTest, TokenNeverAppearsInAnyFailureText) {
  const std::string token = "tok-3f9a-very-secret";
  RawServer silent("");
  // A copy, so the short limit stays in this test. It bounds the wait on an address that does not
  // answer to 300 milliseconds.
  http::Settings quick = settings;
  quick.total_timeout = std::chrono::milliseconds(300);
  const std::vector<std::string> addresses = {
      http_server->origin() + "/__test/redirect?hops=12",
      http_server->origin() + "/__test/reset?declared=900&bytes=10",
      http_server->origin() + "/__test/status?code=401&body=x",
      https_server->origin() + "/api/desktop/v1/session/webview",
      "http://127.0.0.1:1/x",
      silent.url("/x"),
  };
  for (const auto& address : addresses) {
    auto answer = api_fetch(
        args({{"apiUrl", address}, {"path", ""}, {"method", "POST"}, {"token", token}}), quick);
    // Each address has to fail, or there would be no text to search.
    ASSERT_FALSE(answer.has_value()) << address;
    EXPECT_EQ(answer.error().find(token), std::string::npos) << answer.error();
    // Also catches a message that carries just the beginning of the token, which the search for
    // the whole of it would miss.
    EXPECT_EQ(answer.error().find("tok-"), std::string::npos) << answer.error();
  }
}

TEST_F(ApiFetchTest, SignInAgainstTheStandInServerOverTls) {
  const std::string api = https_server->api_url();
  const std::string email = "ada@example.com";
  auto login = fetch(
      {{"apiUrl", api}, {"path", "auth/login"}, {"method", "POST"}, {"body", {{"email", email}}}});
  ASSERT_TRUE(login.has_value()) << login.error();
  // Guards back(), which is undefined on an empty list.
  ASSERT_FALSE(log_lines().empty());
  const std::string line = log_lines().back();
  const std::string prefix = "Sign-in code for " + email + ": ";
  ASSERT_TRUE(line.starts_with(prefix)) << line;
  const std::string code = line.substr(prefix.size());
  EXPECT_EQ(code.size(), 6u);

  // A wrong code is tried before the right one, so the next step also shows that a failed attempt
  // does not use up the code.
  auto wrong =
      fetch({{"apiUrl", api},
             {"path", "auth/verify"},
             {"method", "POST"},
             {"body", {{"email", email}, {"code", "abcdef"}, {"name", "Quorvel Desktop"}}}});
  EXPECT_EQ(describe(wrong), "reject: 401:invalid_code:That code is not right.");

  auto verified =
      fetch({{"apiUrl", api},
             {"path", "auth/verify"},
             {"method", "POST"},
             {"body", {{"email", email}, {"code", code}, {"name", "Quorvel Desktop"}}}});
  ASSERT_TRUE(verified.has_value()) << verified.error();
  EXPECT_EQ(verified->at("user").at("email"), email);
  const std::string token = verified->at("token");
  // The log may show the sign-in code, which this test depends on, but not the session token.
  for (const auto& logged : log_lines()) EXPECT_EQ(logged.find(token), std::string::npos);

  auto webview = fetch({{"apiUrl", api},
                        {"path", "session/webview"},
                        {"method", "POST"},
                        {"body", {{"next", "/"}}},
                        {"token", token}});
  ASSERT_TRUE(webview.has_value()) << webview.error();
  // Opened like a page in a browser, with no token given: the address from session/webview has to
  // sign the user in by itself.
  http::Request open;
  open.url = webview->at("url");
  auto page = http::send(open, settings);
  ASSERT_TRUE(page.has_value()) << page.error();
  EXPECT_NE(page->body.find("Signed in as ada@example.com"), std::string::npos);

  // Ends the sessions on the server. It has to come after the page was opened, so that the
  // repeated call below differs from the successful one in nothing but the expired session. The
  // lambda just builds the request in place.
  ASSERT_TRUE(http::send(
                  [&] {
                    http::Request expire;
                    expire.method = "POST";
                    expire.url = https_server->origin() + "/__test/expire-all";
                    return expire;
                  }(),
                  settings)
                  .has_value());
  auto expired = fetch({{"apiUrl", api},
                        {"path", "session/webview"},
                        {"method", "POST"},
                        {"body", {{"next", "/"}}},
                        {"token", token}});
  ASSERT_FALSE(expired.has_value());
  EXPECT_TRUE(expired.error().starts_with("401:unauthorized:")) << expired.error();
}

// The stand-in service's record of what it was asked, which the end-to-end tests compare:
// every request in order, the test routes left out, and no secret in it.
TEST_F(ApiFetchTest, TheStandInServiceRecordsRequestsInOrderWithSecretsMasked) {
  const std::string api = http_server->api_url();
  const std::string email = "lin@example.com";
  // Leaves the token out of the record when none is given, so the sign-in calls are recorded
  // without an Authorization header.
  auto call = [&](std::string path, Json body, std::optional<std::string> token = std::nullopt) {
    Json record = {{"apiUrl", api}, {"path", path}, {"method", "POST"}, {"body", body}};
    if (token) record["token"] = *token;
    return fetch(record);
  };
  ASSERT_TRUE(call("auth/login", {{"email", email}}));
  const std::string line = log_lines().back();
  // The code is what follows the last space of the newest log line.
  const std::string code = line.substr(line.rfind(' ') + 1);
  auto verified = call("auth/verify", {{"email", email}, {"code", code}, {"name", "Q"}});
  ASSERT_TRUE(verified.has_value()) << verified.error();
  const std::string token = verified->at("token");
  auto webview = call("session/webview", {{"next", "/"}}, token);
  ASSERT_TRUE(webview.has_value()) << webview.error();
  http::Request open;
  open.url = webview->at("url");
  ASSERT_TRUE(http::send(open, settings));
  // The service refuses this token, yet the request still belongs in the record, where it shows as
  // the token of nobody.
  ASSERT_FALSE(call("session/webview", {{"next", "/"}}, "not-a-token"));

  http::Request look;
  look.url = http_server->origin() + "/__test/requests";
  auto record = http::send(look, settings);
  ASSERT_TRUE(record.has_value()) << record.error();
  const std::string text = record->body;
  EXPECT_EQ(text.find(token), std::string::npos) << "the record carries a session token";
  // Searched for with its quotes, as a JSON string, so that the same digits inside some longer
  // value do not fail the test.
  EXPECT_EQ(text.find("\"" + code + "\""), std::string::npos) << "the record carries the code";
  const Json seen = Json::parse(text).at("data");
  // Reduces each request to method, target, Authorization and JSON body, so headers that vary from
  // run to run, such as a host with its port, cannot break the comparison.
  std::vector<std::string> summary;
  for (const auto& request : seen) {
    std::string entry =
        request.at("method").get<std::string>() + " " + request.at("target").get<std::string>();
    if (request.at("headers").contains("Authorization"))
      entry += " | " + request.at("headers").at("Authorization").get<std::string>();
    if (request.at("body").is_object()) entry += " | " + request.at("body").dump();
    summary.push_back(entry);
  }
  const std::vector<std::string> expected = {
      "POST /api/desktop/v1/auth/login | {\"email\":\"lin@example.com\"}",
      "POST /api/desktop/v1/auth/verify | "
      "{\"code\":\"<code>\",\"email\":\"lin@example.com\",\"name\":\"Q\"}",
      "POST /api/desktop/v1/session/webview | Bearer <token of lin@example.com> | {\"next\":\"/\"}",
      "GET /app?ticket=<ticket>",
      "POST /api/desktop/v1/session/webview | Bearer <token of nobody> | {\"next\":\"/\"}",
  };
  // Compares the whole list, so an extra, missing or reordered request fails as well as a secret
  // that was not masked.
  EXPECT_EQ(summary, expected);
}

}  // namespace
}  // namespace quorvel
