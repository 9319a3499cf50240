#include "plugins/deep_link.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "app_config.hpp"
#include "desktop/deep_link.hpp"
#include "desktop_fixture.hpp"
#include "lib.hpp"
#include "plugins/single_instance.hpp"
#include "shell/builder.hpp"
#include "shell/fake_runtime.hpp"

namespace quorvel {
namespace {

using desktop_testing::DesktopApp;
using Texts = std::vector<std::string>;

TEST(LinksAmong, KeepsOnlyAddressesOfRegisteredSchemesInTheParsersForm) {
  const Texts schemes = {"quorvel"};
  const std::pair<Texts, Texts> cases[] = {
      {{}, {}},
      {{"quorvel://open/x"}, {"quorvel://open/x"}},
      {{"--verbose", "quorvel:sprints/7", "https://quorvel.app/x", "QUORVEL://Team/a b"},
       {"quorvel:sprints/7", "quorvel://Team/a%20b"}},
      {{"quorvelx://open", "quorvel", "/quorvel://x", "mailto:quorvel://x"}, {}},
      {{" quorvel://home ", "quorvel://a", "quorvel://b"},
       {"quorvel://home", "quorvel://a", "quorvel://b"}},
  };
  for (const auto& [texts, links] : cases) {
    SCOPED_TRACE(::testing::PrintToString(texts));
    EXPECT_EQ(shell::links_among(texts, schemes), links);
  }
  EXPECT_EQ(shell::links_among({"quorvel://x", "other:y"}, {}), Texts{});
}

// The plug-in inside a shell on the in-memory backend, with the program's setup hook run.
class DeepLinkPluginTest : public ::testing::Test {
 protected:
  // ready: also as the shell goes on after the setup hook, with the plug-ins' ready().
  void start(Texts arguments, bool ready = true, shell::Config config = config::shell_config()) {
    auto plugin = std::make_unique<shell::DeepLinkPlugin>(std::move(arguments));
    plugin_ = plugin.get();
    std::vector<std::unique_ptr<shell::Plugin>> plugins;
    plugins.push_back(std::move(plugin));
    app_ = std::make_unique<DesktopApp>(std::move(config), std::move(plugins));
    ASSERT_EQ(app_->error(), "");
    app_->with_main_window();
    ASSERT_TRUE(setup(app_->handle()));
    if (ready) plugin_->ready(app_->handle());
    app_->take_requests();
  }

  // What the packaged page gets for the plug-in's get_current command.
  shell::Reply current_from_page() {
    std::promise<shell::Reply> answer;
    auto future = answer.get_future();
    app_->runtime().host()->invoke_from_page(
        shell::Sender{"quorvel-page://localhost/index.html", true}, "plugin:deep-link|get_current",
        shell::Json::object(),
        shell::Responder([&answer](shell::Reply reply) { answer.set_value(std::move(reply)); }));
    return future.get();
  }

  std::string app_url(std::string_view rest) const {
    return std::string(config::kAppUrl) + std::string(rest);
  }

  shell::DeepLinkPlugin* plugin_ = nullptr;
  std::unique_ptr<DesktopApp> app_;
};

TEST_F(DeepLinkPluginTest, RecordsTheLinksOfTheFirstStartAndKeepsThemUntilReady) {
  start({"/usr/bin/quorvel-desktop", "--verbose", "quorvel://open/sprints/7", "quorvel://team"},
        false);
  EXPECT_EQ(plugin_->current(), (Texts{"quorvel://open/sprints/7", "quorvel://team"}));
  EXPECT_EQ(current_from_page(), R"(["quorvel://open/sprints/7","quorvel://team"])");
  EXPECT_EQ(app_->take_requests(), Texts{}) << "nothing is opened before the shell is ready";
}

// A whole first start on the in-memory backend: the configured window, the setup hook, then
// the plug-in's announcement; the loop is left as soon as the shell reports it is ready.
struct FirstStart {
  Texts events;    // payloads of the new-deep-links event
  Texts requests;  // the backend's requests after the setup hook made the tray
};

// early: links the system hands over after the shell is built and before its loop is ready,
// as AppKit delivers the "get URL" event of a start by a link before launching finishes.
FirstStart first_start(Texts arguments, std::vector<Texts> early = {}) {
  auto runtime = std::make_unique<shell::FakeRuntime>();
  shell::FakeRuntime* backend = runtime.get();
  FirstStart seen;
  shell::Builder builder(std::move(runtime));
  builder.plugin(std::make_unique<shell::DeepLinkPlugin>(std::move(arguments)));
  builder.setup([&seen](const shell::AppHandle& app) {
    app.listen(std::string(shell::kNewUrlEvent),
               [&seen](const std::string& payload) { seen.events.push_back(payload); });
    return setup(app);
  });
  auto app = builder.build(config::shell_config());
  EXPECT_TRUE(app) << app.error();
  if (!app) return seen;
  for (const auto& links : early) backend->host()->open_urls(links);
  int code = app->run([](const shell::AppHandle& handle, const shell::RunEvent& event) {
    if (event.kind == shell::RunEvent::Kind::ready) (void)handle.request_exit(0);
  });
  EXPECT_EQ(code, 0);
  auto requests = backend->requests();
  auto tray =
      std::ranges::find_if(requests, [](const std::string& r) { return r.starts_with("tray"); });
  EXPECT_NE(tray, requests.end());
  if (tray != requests.end()) seen.requests.assign(tray + 1, requests.end());
  return seen;
}

TEST(DeepLinkPluginFirstStart, AnnouncesTheStartLinksOnceAfterTheSetupHookAndOpensTheFirst) {
  std::string app_url(config::kAppUrl);
  struct Case {
    Texts arguments;
    Texts events;
    Texts requests;
  };
  const Case cases[] = {
      {{"prog", "quorvel://open/sprints/9"},
       {R"(["quorvel://open/sprints/9"])"},
       {"navigate main " + app_url + "/sprints/9", "show main", "focus main"}},
      // Only links of the program's scheme, in order; other arguments are not acted on.
      {{"prog", "--automation", "/sprints/3", "https://elsewhere.example/", "quorvel://team/a",
        "QUORVEL://open/b"},
       {R"(["quorvel://team/a","quorvel://open/b"])"},
       {"navigate main " + app_url + "/team/a", "show main", "focus main"}},
      // A link the listener ignores is still announced; nothing opens.
      {{"prog", "quorvel://login"}, {R"(["quorvel://login"])"}, {}},
      {{"prog"}, {}, {}},
      {{"prog", "--verbose", "sprints/7"}, {}, {}},
  };
  for (const auto& wanted : cases) {
    SCOPED_TRACE(::testing::PrintToString(wanted.arguments));
    auto seen = first_start(wanted.arguments);
    EXPECT_EQ(seen.events, wanted.events);
    EXPECT_EQ(seen.requests, wanted.requests);
    // What the program foresees before the window exists (it then asks nothing for the
    // sign-in page): exactly the place the announcement opens.
    auto target = start_link_target(wanted.arguments, config::kAppUrl);
    const Texts foreseen =
        target ? Texts{"navigate main " + *target, "show main", "focus main"} : Texts{};
    EXPECT_EQ(foreseen, wanted.requests);
  }
}

TEST(DeepLinkPluginFirstStart, LinksHandedOverBeforeReadyAreAnnouncedInOrderOnceReady) {
  std::string app_url(config::kAppUrl);
  struct Case {
    Texts arguments;
    std::vector<Texts> early;
    Texts events;
    Texts requests;
  };
  const Case cases[] = {
      // A start by a link on macOS: no argument, the link comes as an event before launch.
      {{"prog"},
       {{"quorvel://open/sprints/4"}},
       {R"(["quorvel://open/sprints/4"])"},
       {"navigate main " + app_url + "/sprints/4", "show main", "focus main"}},
      // The start's own links first, then each delivery as it came; each is opened in turn.
      {{"prog", "quorvel://team/a"},
       {{"https://elsewhere.example/"}, {"quorvel://open/b", "quorvel://open/c"}, {"quorvel://d"}},
       {R"(["quorvel://team/a"])", R"(["quorvel://open/b","quorvel://open/c"])",
        R"(["quorvel://d"])"},
       {"navigate main " + app_url + "/team/a", "show main", "focus main",
        "navigate main " + app_url + "/b", "show main", "focus main",
        "navigate main " + app_url + "/d", "show main", "focus main"}},
      {{"prog"}, {{"https://elsewhere.example/"}, {}}, {}, {}},
  };
  for (const auto& wanted : cases) {
    SCOPED_TRACE(::testing::PrintToString(wanted.early));
    auto seen = first_start(wanted.arguments, wanted.early);
    EXPECT_EQ(seen.events, wanted.events);
    EXPECT_EQ(seen.requests, wanted.requests);
  }
}

TEST_F(DeepLinkPluginTest, AnswersNullBeforeAnyLink) {
  start({"/usr/bin/quorvel-desktop", "quorvel"});
  EXPECT_EQ(current_from_page(), "null");
}

TEST_F(DeepLinkPluginTest, LinksFromTheSystemAreAnnouncedAndOpenedOnce) {
  start({"prog"});
  // As a backend hands them over: through its host, which passes them to every plug-in.
  shell::RuntimeHost& host = *app_->runtime().host();
  host.open_urls({"https://elsewhere.example/", "quorvel://team/a", "quorvel://team/b"});
  EXPECT_EQ(app_->take_requests(),
            (Texts{"navigate main " + app_url("/team/a"), "show main", "focus main"}));
  EXPECT_EQ(plugin_->current(), (Texts{"quorvel://team/a", "quorvel://team/b"}));

  host.open_urls({"https://elsewhere.example/"});
  EXPECT_EQ(app_->take_requests(), Texts{}) << "no link of ours, no event";
  EXPECT_EQ(plugin_->current(), (Texts{"quorvel://team/a", "quorvel://team/b"}));
}

TEST_F(DeepLinkPluginTest, LaterStartsUpdateTheRecordButLeaveOpeningToTheCallback) {
  start({"prog"});
  auto started = [&](const char* arguments) {
    app_->handle().emit(std::string(shell::kStartArgumentsEvent), arguments);
  };
  started(R"(["prog", "quorvel://open/sprints/7"])");
  EXPECT_EQ(plugin_->current(), Texts{"quorvel://open/sprints/7"});
  started(R"(["prog", "--verbose"])");
  EXPECT_EQ(plugin_->current(), Texts{"quorvel://open/sprints/7"}) << "a start without links";
  started(R"(["quorvel://not-an-argument"])");
  EXPECT_EQ(plugin_->current(), Texts{"quorvel://open/sprints/7"}) << "the program path";
  started(R"(["prog", "quorvel://download/x"])");
  EXPECT_EQ(plugin_->current(), Texts{"quorvel://download/x"});
  EXPECT_EQ(app_->take_requests(), Texts{}) << "the single-instance callback opens links";
}

TEST(DeepLinkPluginConfig, RefusesASchemeThatNoLinkCouldCarry) {
  for (const char* scheme : {"Quorvel", "", "1quorvel", "quor vel", "quorvel:"}) {
    SCOPED_TRACE(scheme);
    auto config = config::shell_config();
    config.deep_link_schemes = {scheme};
    std::vector<std::unique_ptr<shell::Plugin>> plugins;
    plugins.push_back(std::make_unique<shell::DeepLinkPlugin>(Texts{"prog"}));
    DesktopApp app(std::move(config), std::move(plugins));
    EXPECT_EQ(app.error(), "deep-link: invalid deep-link scheme \"" + std::string(scheme) + "\"");
  }
}

}  // namespace
}  // namespace quorvel
