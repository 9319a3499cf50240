/*
 * Tests the commands a page can call, from the page's side: each test sends a command name and a
 * payload through a FakeApp and compares the reply, and often what the fake runtime recorded, with
 * exact expectations. The reply is either JSON text or an error text, both compared as whole
 * strings, so wording, spacing and member order are part of what is tested. Refusals are paired
 * with checks that nothing happened: no session file, no window request, no address opened. The
 * last test holds back the answers to launches to see when a command settles.
 */
#include <gtest/gtest.h>

#include <optional>

#include "support/fake_app.hpp"

namespace quorvel {
namespace {

using shell::Json;
using testing::FakeApp;

// One refused call: the command and payload sent, and the complete error text expected back.
struct RejectCase {
  std::string command;
  shell::Payload payload;
  std::string text;
};

// GoogleTest builds a new fixture for each test, so each gets its own FakeApp, and windows closed
// or failures set in one do not carry over to the next.
class DispatchTest : public ::testing::Test {
 protected:
  FakeApp app;
};

TEST_F(DispatchTest, GetConfigAnswersTheFourValuesInOrderWhateverItsArguments) {
  // Spelled out as text instead of being compared as Json, because a comparison of parsed objects
  // could miss a change in member order or spacing.
  const std::string expected = std::string(R"({"appUrl":")") + std::string(config::kAppUrl) +
                               R"(","apiUrl":")" + std::string(config::kAppUrl) +
                               R"(/api/desktop/v1","version":"0.1.0","platform":")" +
                               std::string(config::kPlatform) + R"("})";
  // An empty object, unrelated members (one with the name of an answered value), an array and raw
  // bytes: the command must ignore them all.
  for (const shell::Payload& payload :
       {shell::Payload(Json::object()), shell::Payload(Json{{"appUrl", "x"}, {"n", 5}}),
        shell::Payload(Json::array()), shell::Payload(shell::Bytes{1, 2})}) {
    auto reply = app.invoke("get_config", payload);
    ASSERT_TRUE(reply.has_value()) << reply.error();
    EXPECT_EQ(*reply, expected);
  }
}

TEST_F(DispatchTest, RejectsWithTheExactTexts) {
  // Names match exactly, case and spaces included, so " get_config" leaves two spaces in its
  // message. With both arguments wrong, the token is the one reported, even when email comes first
  // in the object. An array has no keys and counts as missing the key, and the bytes 0x7b 0x7d are
  // not parsed although they spell "{}". The last three rows decode well and fail when the address
  // is parsed, so their texts have no "invalid args" prefix; 99999 is above the highest port,
  // 65535.
  const RejectCase cases[] = {
      {"Get_config", Json::object(), "Command Get_config not found"},
      {" get_config", Json::object(), "Command  get_config not found"},
      {"get_config ", Json::object(), "Command get_config  not found"},
      {"open_window", Json::object(), "Command open_window not found"},
      {"save_session", Json{{"token", "t"}},
       "invalid args `email` for command `save_session`: command save_session missing required "
       "key email"},
      {"save_session", Json::object(),
       "invalid args `token` for command `save_session`: command save_session missing required "
       "key token"},
      {"save_session", Json{{"email", 5}, {"token", true}},
       "invalid args `token` for command `save_session`: invalid type: boolean `true`, expected a "
       "string"},
      {"save_session", Json{{"token", "t"}, {"email", 1.5}},
       "invalid args `email` for command `save_session`: invalid type: floating point `1.5`, "
       "expected a string"},
      {"save_session", Json{{"Token", "t"}, {"email", "e"}},
       "invalid args `token` for command `save_session`: command save_session missing required "
       "key token"},
      {"open_external", Json{{"url", nullptr}},
       "invalid args `url` for command `open_external`: invalid type: null, expected a string"},
      {"open_quorvel", Json{{"url", 5}},
       "invalid args `url` for command `open_quorvel`: invalid type: integer `5`, expected a "
       "string"},
      {"open_quorvel", Json{{"url", Json::array()}},
       "invalid args `url` for command `open_quorvel`: invalid type: sequence, expected a string"},
      {"open_quorvel", Json{{"url", Json::object()}},
       "invalid args `url` for command `open_quorvel`: invalid type: map, expected a string"},
      {"open_external", Json::array({"https://x"}),
       "invalid args `url` for command `open_external`: command open_external missing required "
       "key url"},
      {"save_session", shell::Bytes{0x7b, 0x7d},
       "invalid args `token` for command `save_session`: command save_session expected a value "
       "for key token but the IPC call used a bytes payload"},
      {"open_quorvel", Json{{"url", "web/app"}}, "relative URL without a base"},
      {"open_quorvel", Json{{"url", "https://"}}, "empty host"},
      {"open_quorvel", Json{{"url", "https://quorvel.app:99999/"}}, "invalid port number"},
  };
  for (const auto& c : cases) {
    auto reply = app.invoke(c.command, c.payload);
    // Must be the fatal form: on a call that resolved, error() below would have no error to
    // return.
    ASSERT_FALSE(reply.has_value()) << c.command << " resolved with " << *reply;
    EXPECT_EQ(reply.error(), c.text);
  }
}

// The token alone is valid, so this catches a command that starts to save before all its arguments
// have been decoded.
TEST_F(DispatchTest, ArgumentsThatDoNotDecodeWriteNothing) {
  auto reply = app.invoke("save_session", Json{{"token", "secret"}});
  ASSERT_FALSE(reply.has_value());
  EXPECT_FALSE(std::filesystem::exists(app.data_dir() / "session.json"));
}

TEST_F(DispatchTest, PagesOfOtherOriginsAreRefusedAndNothingRuns) {
  // Two of these share the packaged page's scheme and differ in port or host, so matching on the
  // scheme alone would let them in. The last does not parse as an address at all.
  const char* pages[] = {"http://127.0.0.1:4000/", "https://quorvel.app/",
                         "quorvel-page://localhost:8080/", "quorvel-page://evil/", "not a url"};
  for (const char* page : pages) {
    // The arguments are ones save_session can decode, so the page is the only reason left for the
    // refusal.
    auto reply = app.invoke("save_session", Json{{"token", "t"}, {"email", "e"}}, page);
    ASSERT_FALSE(reply.has_value()) << page;
    EXPECT_EQ(reply.error(), "Command save_session is not allowed from this page");
  }
  // The error alone would not show that the command was stopped before it ran; the absent file
  // does.
  EXPECT_FALSE(std::filesystem::exists(app.data_dir() / "session.json"));
}

// Only a build configured for development (`make dev`) names a development server; this
// default build refuses that page like any other origin.
TEST_F(DispatchTest, ADefaultBuildLetsNoDevelopmentServerUseTheBridge) {
  EXPECT_TRUE(config::kDevPageUrl.empty());
  EXPECT_TRUE(config::shell_config().dev_page_origin.empty());
  // The address by number and by name are different origins, so both are tried.
  for (const char* page : {"http://127.0.0.1:5173/", "http://localhost:5173/"}) {
    auto reply = app.invoke("get_config", Json::object(), page);
    ASSERT_FALSE(reply.has_value()) << page;
    EXPECT_EQ(reply.error(), "Command get_config is not allowed from this page");
  }
}

// Builds its own FakeApp instead of using the fixture, because the development origin has to be in
// the configuration before the app is constructed.
TEST(DevelopmentBuildTest, ExactlyTheDevelopmentOriginJoinsThePackagedPage) {
  auto config = config::shell_config();
  config.dev_page_origin = "http://127.0.0.1:5173";
  FakeApp app(std::move(config));
  struct Case {
    const char* page;
    // Path, query and fragment do not matter, while scheme, host and port must all match: each
    // refused row from port 5174 on changes or drops one of them. The ".evil" row would pass if
    // the origin were compared only as a prefix of the address.
    bool allowed;
  } cases[] = {
      {"http://127.0.0.1:5173/", true},
      {"http://127.0.0.1:5173/src/main.ts?x=1#y", true},
      {"quorvel-page://localhost/index.html", true},
      {"http://127.0.0.1:5174/", false},
      {"http://localhost:5173/", false},
      {"https://127.0.0.1:5173/", false},
      {"http://127.0.0.1/", false},
      {"http://127.0.0.1:5173.evil/", false},
  };
  for (const auto& [page, allowed] : cases) {
    auto reply = app.invoke("get_config", Json::object(), page);
    EXPECT_EQ(reply.has_value(), allowed) << page;
  }
}

TEST_F(DispatchTest, OpenQuorvelNavigatesTheMainWindowThenShowsAndFocusesIt) {
  auto reply = app.invoke("open_quorvel", Json{{"url", "https://other.example/x?y=1"}});
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(*reply, "null");
  auto requests = app.runtime().requests();
  // Guards the indexes below, which are unsigned: with fewer than three requests, size() - 3 would
  // wrap round to a huge number. Counting from the end leaves room for requests recorded before
  // the command ran.
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[requests.size() - 3], "navigate main https://other.example/x?y=1");
  EXPECT_EQ(requests[requests.size() - 2], "show main");
  EXPECT_EQ(requests[requests.size() - 1], "focus main");
  // The service's ticket admits one visit: the window must not load it again.
  EXPECT_EQ(app.runtime().windows().at("main").url_use, shell::AddressUse::once);
}

TEST_F(DispatchTest, OpenQuorvelRecreatesAClosedWindowOnAOneTimeAddress) {
  // With the main window gone there is nothing to navigate, so the command has to create it with
  // the address. The one-time mark must then be in what was asked for the new window, or it could
  // load a used ticket again.
  app.runtime().close_window("main");
  auto reply = app.invoke("open_quorvel", Json{{"url", "https://quorvel.app/desktop/open?t=1"}});
  ASSERT_TRUE(reply.has_value()) << reply.error();
  const auto windows = app.runtime().windows();
  EXPECT_EQ(windows.at("main").url, "https://quorvel.app/desktop/open?t=1");
  EXPECT_EQ(windows.at("main").wanted.url_use, shell::AddressUse::once);
}

TEST_F(DispatchTest, OpenQuorvelWithABadAddressLeavesTheWindowAlone) {
  // A copy of the whole request list, so the comparison below also catches a stray show or focus,
  // not just a navigation.
  auto before = app.runtime().requests();
  auto reply = app.invoke("open_quorvel", Json{{"url", "web/app"}});
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(app.runtime().requests(), before);
  EXPECT_EQ(app.runtime().windows().at("main").url, "packaged");
}

// The address comes from the service's answer. The default handler starts whatever program a
// scheme is registered to, so only web addresses reach it, in the form the check judged.
TEST_F(DispatchTest, OpenExternalHandsOnlyWebAddressesToTheDefaultHandler) {
  // The upper-case FILE row shows that a scheme is judged without regard to case. The last three
  // are not complete addresses and fail in parsing, before the scheme is judged, which is why
  // their texts differ.
  const std::pair<std::string, std::string> refused[] = {
      {"file:///etc/passwd", "only http and https addresses open in the browser"},
      {"FILE:///home", "only http and https addresses open in the browser"},
      {"smb://fileserver/share", "only http and https addresses open in the browser"},
      {"ssh://root@quorvel.app", "only http and https addresses open in the browser"},
      {"quorvel-other-app:run?x=1", "only http and https addresses open in the browser"},
      {"javascript:alert(1)", "only http and https addresses open in the browser"},
      {"ftp://files", "only http and https addresses open in the browser"},
      {"-x", "relative URL without a base"},
      {"/download", "relative URL without a base"},
      {"https://", "empty host"},
  };
  for (const auto& [address, text] : refused) {
    SCOPED_TRACE(address);
    auto reply = app.invoke("open_external", Json{{"url", address}});
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), text);
  }
  // Checked once after the loop: a single refused address that still reached the handler would
  // show up here.
  EXPECT_EQ(app.runtime().opened(), std::vector<std::string>{});

  // Accepted addresses arrive in their parsed form: outer spaces removed, scheme and host in lower
  // case, the space in the path written as %20. Handing on the raw text would let the handler read
  // something other than what was checked.
  for (const char* address : {" https://quorvel.app/download ", "HTTP://Quorvel.App/a b"}) {
    auto reply = app.invoke("open_external", Json{{"url", address}});
    ASSERT_TRUE(reply.has_value()) << reply.error();
  }
  EXPECT_EQ(app.runtime().opened(),
            (std::vector<std::string>{"https://quorvel.app/download", "http://quorvel.app/a%20b"}));
  // Set only after the successful calls, since it makes the runtime refuse opens. The launch's own
  // error text must come through as the command's error.
  app.runtime().fail("open");
  auto reply = app.invoke("open_external", Json{{"url", "https://x"}});
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), "open refused");
}

// Both ways of opening with the default handler settle when the launch answers, not when
// the command is dispatched, and a launch that is never answered still settles the command.
TEST_F(DispatchTest, OpeningSettlesOnlyWhenTheDefaultHandlerHasAnswered) {
  struct Case {
    std::string command;
    std::string url;
    // Three states: no value means the launch is never answered, an empty string means it
    // succeeded, and other text is the error it fails with.
    std::optional<std::string> failure;  // the launch's answer; nullopt: never answered
    shell::Reply reply;
  };
  // The mailto row goes through the plugin command, which hands that scheme on, whereas
  // open_external takes only web addresses.
  const Case cases[] = {
      {"open_external", "https://quorvel.app/download", std::string(), "null"},
      {"open_external", "https://quorvel.app/gone", "no handler for https",
       std::unexpected("no handler for https")},
      {"plugin:opener|open_url", "mailto:x", "no handler for mailto",
       std::unexpected("no handler for mailto")},
      {"plugin:opener|open_url", "https://example.org/x", std::string(), "null"},
      {"open_external", "https://x/", std::nullopt,
       std::unexpected("the command ended without an answer")},
  };
  for (const auto& wanted : cases) {
    SCOPED_TRACE(wanted.command + " " + wanted.url);
    // The responder writes to this through a reference, so the command has to settle before the
    // iteration ends; the branches below answer or drop the held launch in every case.
    std::optional<shell::Reply> reply;
    // Must come before the call, so that the launch stays unanswered until the test decides.
    app.runtime().hold_opens();
    // Called on the host directly with a responder of its own, so that the test can look at the
    // reply between the dispatch and the launch's answer.
    app.runtime().host()->invoke_from_page(
        shell::Sender{"quorvel-page://localhost/index.html", true}, wanted.command,
        Json{{"url", wanted.url}}, shell::Responder([&reply](shell::Reply r) { reply = r; }));
    EXPECT_FALSE(reply.has_value()) << "settled before the launch answered";
    // The launch has already been asked for at this point, so the missing reply means the command
    // is waiting and not that it has yet to start.
    EXPECT_EQ(app.runtime().opened().back(), wanted.url);
    if (!wanted.failure) {
      // Lets the held launch go without an answer. The page must still get a reply, here the error
      // that the command ended without one, or it would wait for ever.
      app.runtime().drop_opens();
    } else if (wanted.failure->empty()) {
      app.runtime().answer_opens({});
    } else {
      app.runtime().answer_opens(std::unexpected(*wanted.failure));
    }
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(*reply, wanted.reply);
  }
}

}  // namespace
}  // namespace quorvel
