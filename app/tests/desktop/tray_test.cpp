/*
 * Drives the tray's creation, its menu and icon callbacks and the setup hook against a fake
 * runtime that records window, menu and tray operations as text. A test triggers a callback or
 * runs setup, then compares what take_requests hands over with an exact, ordered list. Taking the
 * requests also empties the record, so fixtures and tests drain it before the step they measure.
 * Quitting and fatal start failures need a real loop or process exit, so those tests build an app
 * through shell::Builder and partly run in a child process.
 */
#include "desktop/tray.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app_config.hpp"
#include "desktop/deep_link.hpp"
#include "desktop_fixture.hpp"
#include "lib.hpp"

namespace quorvel {
namespace {

using desktop_testing::DesktopApp;
using Requests = std::vector<std::string>;
using shell::ButtonState;
using shell::MouseButton;
using shell::TrayEvent;

class TrayTest : public ::testing::Test {
 protected:
  // The two assertions guard tray(): a fatal failure in SetUp makes the test framework skip the
  // test body, so front() is not reached on an empty list.
  void SetUp() override {
    app.with_main_window();
    ASSERT_TRUE(install_tray(app.handle()));
    ASSERT_EQ(app.runtime().trays().size(), 1u);
    // Drops what creating the window and the tray recorded, so tests see just the requests their
    // own events cause.
    app.take_requests();
  }
  shell::TraySpec& tray() { return app.runtime().trays().front(); }
  DesktopApp app;
};

TEST_F(TrayTest, IsCreatedWithTheDefaultIconTooltipAndTwoItems) {
  const auto& wanted = tray();
  ASSERT_TRUE(wanted.icon.has_value());
  auto icon = config::default_window_icon();
  EXPECT_EQ(wanted.icon->width, 32);
  EXPECT_EQ(wanted.icon->height, 32);
  // Compares addresses, not pixels: the tray's icon must refer to the same storage that
  // default_window_icon returns here, so an equal copy would fail.
  EXPECT_EQ(wanted.icon->rgba.data(), icon.rgba.data());
  EXPECT_FALSE(wanted.icon_is_template);
  EXPECT_EQ(wanted.tooltip, "Quorvel");
  EXPECT_TRUE(wanted.menu_on_left_click);
  ASSERT_EQ(wanted.menu.items.size(), 2u);
  EXPECT_EQ(wanted.menu.items[0].id, "show");
  EXPECT_EQ(wanted.menu.items[0].text, "Show Quorvel");
  EXPECT_TRUE(wanted.menu.items[0].enabled);
  EXPECT_EQ(wanted.menu.items[1].id, "quit");
  EXPECT_EQ(wanted.menu.items[1].text, "Quit");
  EXPECT_TRUE(wanted.menu.items[1].enabled);
}

// The near misses differ from the real ids by case, a space or being empty, and "hide" is simply
// unknown; none may cause a request. The exact "show" at the end proves the handler does respond,
// so the empty results mean something.
TEST_F(TrayTest, MenuIdsAreComparedExactly) {
  const std::string ids[] = {"Show", "show ", " show", "SHOW", "Quit", "quit ", "", "hide"};
  for (const auto& id : ids) {
    SCOPED_TRACE("id: \"" + id + "\"");
    tray().on_menu(app.handle(), id);
    EXPECT_EQ(app.take_requests(), Requests{});
  }
  tray().on_menu(app.handle(), "show");
  EXPECT_EQ(app.take_requests(), (Requests{"show main", "focus main"}));
}

TEST_F(TrayTest, ShowBringsAClosedWindowBackOnTheSignInPage) {
  const Requests back = {"create main packaged", "show main", "focus main"};
  app.runtime().close_window("main");
  tray().on_menu(app.handle(), "show");
  EXPECT_EQ(app.take_requests(), back);
  // Closes the window again so the icon click, too, has to create it rather than just show it.
  app.runtime().close_window("main");
  tray().on_icon(TrayEvent{TrayEvent::Kind::click, MouseButton::left, ButtonState::up});
  EXPECT_EQ(app.take_requests(), back);
  EXPECT_EQ(app.runtime().windows().at("main").url, "packaged");
}

// The Dock's reopen (announced by the backend through its host) and the tray's "Show" are
// one program function: the same requests whether the window is open or was closed.
TEST(DockReopen, DoesWhatTheTraysShowDoes) {
  enum class Ask { dock, tray };
  auto requests_after = [](Ask ask, bool window_closed) {
    DesktopApp app;
    app.with_main_window();
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this lambda
    // returns Requests.
    EXPECT_TRUE(setup(app.handle()));
    if (window_closed) app.runtime().close_window("main");
    app.take_requests();
    if (ask == Ask::dock) {
      app.runtime().host()->reopen();
    } else {
      app.runtime().trays().front().on_menu(app.handle(), "show");
    }
    return app.take_requests();
  };
  // Pins the actual requests for an open window; the loop below compares the two ways only with
  // each other and would also accept two empty lists.
  EXPECT_EQ(requests_after(Ask::dock, false), (Requests{"show main", "focus main"}));
  for (bool closed : {false, true}) {
    SCOPED_TRACE(closed ? "window closed" : "window open");
    EXPECT_EQ(requests_after(Ask::dock, closed), requests_after(Ask::tray, closed));
  }
}

// Of the 5 x 3 x 2 = 30 combinations one shows the window. A full left click reports down and then
// up, so reacting to the release alone gives one show per click.
TEST_F(TrayTest, OnlyTheReleaseOfALeftClickShowsTheWindow) {
  const TrayEvent::Kind kinds[] = {TrayEvent::Kind::click, TrayEvent::Kind::double_click,
                                   TrayEvent::Kind::enter, TrayEvent::Kind::move,
                                   TrayEvent::Kind::leave};
  const MouseButton buttons[] = {MouseButton::left, MouseButton::right, MouseButton::middle};
  const ButtonState states[] = {ButtonState::up, ButtonState::down};
  for (auto kind : kinds) {
    for (auto button : buttons) {
      for (auto state : states) {
        SCOPED_TRACE(::testing::Message()
                     << "kind " << static_cast<int>(kind) << " button " << static_cast<int>(button)
                     << " state " << static_cast<int>(state));
        tray().on_icon(TrayEvent{kind, button, state});
        bool shows = kind == TrayEvent::Kind::click && button == MouseButton::left &&
                     state == ButtonState::up;
        Requests expected;
        if (shows) expected = {"show main", "focus main"};
        EXPECT_EQ(app.take_requests(), expected);
      }
    }
  }
}

TEST(TrayQuit, EndsTheEventLoopWithCodeZero) {
  auto runtime = std::make_unique<shell::FakeRuntime>();
  // The builder takes ownership of the runtime, so this plain pointer is kept to reach the fake
  // afterwards.
  auto* fake = runtime.get();
  shell::Builder builder(std::move(runtime));
  builder.setup(setup);
  auto app = builder.build(config::shell_config());
  ASSERT_TRUE(app) << app.error();
  // Runs inside the loop, after the window and the setup hook.
  fake->post([fake, handle = app->handle()] {
    ASSERT_EQ(fake->trays().size(), 1u);
    fake->trays().front().on_menu(handle, "quit");
  });
  EXPECT_EQ(app->run([](const shell::AppHandle&, const shell::RunEvent&) {}), 0);
}

TEST(TrayQuit, CleansUpAndEndsAtOnceWhenTheLoopIsGone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Three codes tell the outcomes apart: the loop ends with 3, a return from on_tray_menu would
  // reach _Exit(7), and only an exit made by on_tray_menu itself gives the expected 0.
  EXPECT_EXIT(
      {
        auto runtime = std::make_unique<shell::FakeRuntime>();
        auto* fake = runtime.get();
        shell::Builder builder(std::move(runtime));
        builder.setup(setup);
        auto app = builder.build(config::shell_config());
        fake->post([fake] { fake->quit(3); });
        (void)app->run(nullptr);
        on_tray_menu(app->handle(), "quit");
        std::_Exit(7);
      },
      ::testing::ExitedWithCode(0), "");
}

// Leaves setup to the tests, unlike TrayTest, so they can observe its requests and its result.
class SetupHook : public ::testing::Test {
 protected:
  void SetUp() override {
    app.with_main_window();
    app.take_requests();
  }
  // Whether a deep-link listener is in place: an event then opens a link.
  bool listener_installed() {
    app.handle().emit(std::string(kNewDeepLinksEvent), R"(["quorvel://team"])");
    auto requests = app.take_requests();
    return !requests.empty() &&
           requests.front() == "navigate main " + std::string(config::kAppUrl) + "/team";
  }
  DesktopApp app;
};

TEST_F(SetupHook, CreatesItemsMenuAndTrayInOrderThenTheListener) {
  ASSERT_TRUE(setup(app.handle()));
  EXPECT_EQ(app.take_requests(),
            (Requests{"menu_item show", "menu_item quit", "menu", "tray Quorvel"}));
  EXPECT_TRUE(listener_installed());
}

TEST_F(SetupHook, AFailingStepStopsItBeforeTheTrayAndTheListener) {
  // Each case pairs the refused operation with the requests recorded before it: with "menu"
  // refused, both items already exist, but no menu or tray does.
  const std::pair<std::string, Requests> cases[] = {
      {"menu_item", {}},
      {"menu", {"menu_item show", "menu_item quit"}},
      {"tray", {"menu_item show", "menu_item quit", "menu"}},
  };
  for (const auto& [operation, made] : cases) {
    SCOPED_TRACE("failing: " + operation);
    // A new app per case keeps one case's refusal and menu items out of the next.
    DesktopApp failing;
    failing.with_main_window().take_requests();
    failing.runtime().fail(operation);
    auto done = setup(failing.handle());
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), operation + " refused");
    EXPECT_EQ(failing.take_requests(), made);
    EXPECT_TRUE(failing.runtime().trays().empty());
    failing.handle().emit(std::string(kNewDeepLinksEvent), R"(["quorvel://team"])");
    EXPECT_EQ(failing.take_requests(), Requests{}) << "no deep-link listener";
  }
}

TEST(SetupHookDeath, FailureEndsTheStartWithTheShellsFatalText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // An empty operation refuses nothing; that case removes the default window icon from the
  // configuration instead, which must happen before build takes it.
  const std::pair<std::string, std::string> cases[] = {
      {"menu_item", "menu_item refused"},
      {"menu", "menu refused"},
      {"tray", "tray refused"},
      {"", "the application has no default window icon"},
  };
  for (const auto& [operation, text] : cases) {
    SCOPED_TRACE("failing: " + (operation.empty() ? std::string("icon") : operation));
    // Passes only if the child process dies with a nonzero code and its error output matches the
    // text, so a run that returns normally fails the case.
    EXPECT_DEATH(
        {
          auto runtime = std::make_unique<shell::FakeRuntime>();
          if (!operation.empty()) runtime->fail(operation);
          shell::Builder builder(std::move(runtime));
          builder.setup(setup);
          auto config = config::shell_config();
          if (operation.empty()) config.default_window_icon.reset();
          auto app = builder.build(std::move(config));
          (void)app->run(nullptr);
        },
        "Failed to setup app: error encountered during setup hook: " + text);
  }
}

}  // namespace
}  // namespace quorvel
