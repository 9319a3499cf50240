// The runtime's window operations by label, on windows of the in-memory port.
#include "shell/window_registry.hpp"

#include <gtest/gtest.h>

#include "shell/fake_window_port.hpp"

namespace shell {
namespace {

using Lines = std::vector<std::string>;

// A backend's window: its port, its controller, and what the runtime asked of it.
class FakeWindow : public PlatformWindow {
 public:
  FakeWindow(const WindowSpec& wanted, Lines& log)
      : log_(log), controller_(port_, setup(), wanted) {
    (void)controller_.start();
  }
  void show() override { log_.push_back("show"); }
  void focus() override { log_.push_back("focus"); }
  WindowController& controller() override { return controller_; }
  FakeWindowPort& port() { return port_; }

 private:
  static WebViewSetup setup() {
    WebViewSetup setup;
    setup.packaged_url = "quorvel-page://localhost/index.html";
    setup.origins = {"quorvel-page://localhost", "https://app.quorvel.test", ""};
    return setup;
  }

  Lines& log_;
  FakeWindowPort port_;
  WindowController controller_;
};

struct Registry : ::testing::Test {
  WindowRegistry::Made make(const std::string& label) {
    ++made;
    WindowSpec wanted;
    wanted.label = label;
    return std::make_unique<FakeWindow>(wanted, log);
  }
  std::expected<void, std::string> add(const std::string& label) {
    return windows.add(label, [this, label] { return make(label); });
  }
  FakeWindow& window(const std::string& label) {
    return static_cast<FakeWindow&>(*windows.find(label));
  }

  WindowRegistry windows;
  Lines log;
  int made = 0;
};

TEST_F(Registry, AddsWindowsByLabelAndRefusesASecondOfOneLabel) {
  ASSERT_TRUE(add("main"));
  ASSERT_TRUE(add("help"));
  auto again = add("main");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "a window labelled main already exists");
  EXPECT_EQ(made, 2);  // the second "main" was never built
  EXPECT_TRUE(windows.has("help"));
  EXPECT_FALSE(windows.has("other"));
}

TEST_F(Registry, AWindowThatCannotBeMadeIsNotAdded) {
  auto added =
      windows.add("main", [] { return WindowRegistry::Made(std::unexpected("no display")); });
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error(), "no display");
  EXPECT_TRUE(windows.empty());
}

TEST_F(Registry, ShowsFocusesAndNavigatesTheWindowOfALabel) {
  ASSERT_TRUE(add("main"));
  ASSERT_TRUE(windows.show("main"));
  ASSERT_TRUE(windows.focus("main"));
  ASSERT_TRUE(windows.navigate("main", "https://app.quorvel.test/desk", AddressUse::lasting));
  EXPECT_EQ(log, (Lines{"show", "focus"}));
  EXPECT_EQ(window("main").port().log, (Lines{"load quorvel-page://localhost/index.html",
                                              "load https://app.quorvel.test/desk"}));
}

// Every operation on a label no window has is an error, the navigation's too.
TEST_F(Registry, OperationsOnAMissingWindowAreErrors) {
  ASSERT_TRUE(add("main"));
  for (const auto& outcome :
       {windows.show("gone"), windows.focus("gone"),
        windows.navigate("gone", "https://app.quorvel.test/", AddressUse::once)}) {
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "window not found");
  }
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(window("main").port().log.size(), 1u);  // only its first load
}

// The window's own answer comes back, not a success made up on the way.
TEST_F(Registry, NavigateReturnsTheWindowsOwnError) {
  ASSERT_TRUE(add("main"));
  auto outcome = windows.navigate("main", "no address", AddressUse::lasting);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "not a URL the web view can load: no address");
}

TEST_F(Registry, QuitAsksEveryWindowAndTheLastToCloseEndsIt) {
  ASSERT_TRUE(add("main"));
  ASSERT_TRUE(add("help"));
  windows.ask_all_to_close();
  EXPECT_EQ(window("main").port().log.back(), "ask page");
  EXPECT_EQ(window("help").port().log.back(), "ask page");
  auto first = windows.remove("help");
  ASSERT_TRUE(first.window);
  EXPECT_FALSE(first.ends_quit);
  auto last = windows.remove("main");
  EXPECT_TRUE(last.ends_quit);
  EXPECT_TRUE(windows.empty());
  EXPECT_FALSE(windows.remove("main").window);
}

TEST_F(Registry, AWindowClosedByTheUserDoesNotEndAQuit) {
  ASSERT_TRUE(add("main"));
  window("main").controller().request_close();
  EXPECT_FALSE(windows.remove("main").ends_quit);
}

// A window that closes inside its own request leaves the registry while Quit goes on.
TEST_F(Registry, QuitSurvivesAWindowLeavingDuringItsRequest) {
  ASSERT_TRUE(add("a"));
  ASSERT_TRUE(add("b"));
  WindowRegistry::Removed gone;  // let go of once the request has returned, as a backend does
  FakeWindow& a = window("a");
  a.port().has_page = false;  // nothing to ask: it closes inside its request
  a.port().closed = [this, &gone] { gone = windows.remove("a"); };
  windows.ask_all_to_close();
  ASSERT_TRUE(gone.window);
  EXPECT_FALSE(gone.ends_quit);  // "b" is still open
  EXPECT_EQ(a.port().log.back(), "close");
  EXPECT_FALSE(windows.has("a"));
  EXPECT_EQ(window("b").port().log.back(), "ask page");
}

}  // namespace
}  // namespace shell
