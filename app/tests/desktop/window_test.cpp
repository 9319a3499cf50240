#include <gtest/gtest.h>

#include <thread>

#include "desktop/window.hpp"
#include "support/fake_app.hpp"

namespace quorvel {
namespace {

using testing::FakeApp;

class MainWindowTest : public ::testing::Test {
 protected:
  FakeApp app;
  std::vector<std::string> requests_since(std::size_t mark) {
    auto all = app.runtime().requests();
    return {all.begin() + static_cast<std::ptrdiff_t>(mark), all.end()};
  }
};

TEST_F(MainWindowTest, NavigationThatFailsReturnsItsTextAndNeitherShowsNorFocuses) {
  app.runtime().fail("navigate");
  auto mark = app.runtime().requests().size();
  auto opened = open_in_main_window(app.handle(), "https://quorvel.app/x");
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), "navigate refused");
  EXPECT_TRUE(requests_since(mark).empty());
}

TEST_F(MainWindowTest, AClosedWindowIsCreatedOnTheAddressWithTitleAndSizes) {
  app.runtime().close_window("main");
  auto mark = app.runtime().requests().size();
  ASSERT_TRUE(open_in_main_window(app.handle(), "https://quorvel.app/sprints/7").has_value());
  EXPECT_EQ(requests_since(mark),
            std::vector<std::string>{"create main https://quorvel.app/sprints/7"});
  const auto windows = app.runtime().windows();  // a copy: the map must outlive `wanted`
  const auto& wanted = windows.at("main").wanted;
  EXPECT_EQ(wanted.title, "Quorvel");
  EXPECT_EQ(wanted.inner_size, (shell::Size{1280, 840}));
  EXPECT_EQ(wanted.min_inner_size, (shell::Size{900, 600}));
  EXPECT_FALSE(wanted.max_inner_size.has_value());
  // A deep link's place may be loaded again.
  EXPECT_EQ(wanted.url_use, shell::AddressUse::lasting);
}

TEST_F(MainWindowTest, CreationThatFailsLeavesNoWindow) {
  app.runtime().close_window("main");
  app.runtime().fail("create");
  auto opened = open_in_main_window(app.handle(), "https://quorvel.app/");
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), "create refused");
  EXPECT_FALSE(app.runtime().windows().contains("main"));
}

// The addresses come from outside (a deep link, the service's answer to the sign-in page).
// The engine runs a javascript: address inside the page it shows, the sign-in page with its
// bridge among them, so only web addresses reach the window, open or closed.
TEST_F(MainWindowTest, OnlyWebAddressesReachTheWindow) {
  const std::string_view refused[] = {
      "javascript:window.quorvelShell.invoke('get_session')",
      "JavaScript:void(0)",
      "data:text/html,<script>1</script>",
      "file:///etc/passwd",
      "quorvel-page://localhost/index.html",
      "blob:https://quorvel.app/0",
  };
  for (bool closed : {false, true}) {
    if (closed) app.runtime().close_window("main");
    for (auto address : refused) {
      SCOPED_TRACE(std::string(address) + (closed ? " (closed)" : " (open)"));
      auto mark = app.runtime().requests().size();
      auto opened = open_in_main_window(app.handle(), address);
      ASSERT_FALSE(opened.has_value());
      EXPECT_EQ(opened.error(), "only http and https addresses open in the window");
      EXPECT_TRUE(requests_since(mark).empty());
    }
    EXPECT_EQ(app.runtime().windows().contains("main"), !closed);
  }
  // Web addresses, in any letter case of the scheme, still open, in the parser's form.
  auto mark = app.runtime().requests().size();
  ASSERT_TRUE(open_in_main_window(app.handle(), "HTTP://127.0.0.1:9/a").has_value());
  ASSERT_TRUE(open_in_main_window(app.handle(), "https://quorvel.app/b").has_value());
  EXPECT_EQ(requests_since(mark), (std::vector<std::string>{"create main http://127.0.0.1:9/a",
                                                            "navigate main https://quorvel.app/b",
                                                            "show main", "focus main"}));
}

TEST_F(MainWindowTest, ShowAndFocusFailuresAreIgnored) {
  app.runtime().fail("show");
  app.runtime().fail("focus");
  EXPECT_TRUE(open_in_main_window(app.handle(), "https://quorvel.app/").has_value());
  show_main_window(app.handle());  // must not throw or create anything
  EXPECT_EQ(app.runtime().windows().size(), 1u);
}

// "Show Quorvel" and a later start are the ways back to a window the user closed while the
// program stayed: it comes back as the program starts with it, on the sign-in page.
TEST_F(MainWindowTest, ShowWithTheWindowClosedCreatesItAgainAsAtStart) {
  app.runtime().close_window("main");
  auto mark = app.runtime().requests().size();
  show_main_window(app.handle());
  EXPECT_EQ(requests_since(mark),
            (std::vector<std::string>{"create main packaged", "show main", "focus main"}));
  const auto windows = app.runtime().windows();
  ASSERT_TRUE(windows.contains("main"));
  const auto& wanted = windows.at("main").wanted;
  const auto configured = config::main_window();
  EXPECT_EQ(wanted.url, configured.url);
  EXPECT_EQ(wanted.title, configured.title);
  EXPECT_EQ(wanted.inner_size, configured.inner_size);
  EXPECT_EQ(wanted.min_inner_size, configured.min_inner_size);
  EXPECT_EQ(wanted.center, configured.center);
  EXPECT_EQ(wanted.visible, configured.visible);
  EXPECT_EQ(wanted.focus, configured.focus);

  // Once it is back, showing it again creates nothing more.
  mark = app.runtime().requests().size();
  show_main_window(app.handle());
  EXPECT_EQ(requests_since(mark), (std::vector<std::string>{"show main", "focus main"}));
}

TEST_F(MainWindowTest, ShowWithTheWindowClosedAndCreationRefusedDoesNothingMore) {
  app.runtime().close_window("main");
  app.runtime().fail("create");
  auto mark = app.runtime().requests().size();
  show_main_window(app.handle());
  EXPECT_TRUE(requests_since(mark).empty());
  EXPECT_TRUE(app.runtime().windows().empty());
}

TEST_F(MainWindowTest, RequestsFromAnotherThreadAreCarriedOutOnTheMainThread) {
  std::expected<void, std::string> opened;
  std::thread worker([&] {
    opened = open_in_main_window(app.handle(), "https://quorvel.app/from-a-task");
    (void)app.handle().request_exit(0);
  });
  // The worker's requests wait for this thread's loop to run them.
  auto runtime_thread_code = app.runtime().run([] {});
  worker.join();
  EXPECT_EQ(runtime_thread_code, 0);
  ASSERT_TRUE(opened.has_value()) << opened.error();
  EXPECT_EQ(app.runtime().windows().at("main").url, "https://quorvel.app/from-a-task");
}

TEST_F(MainWindowTest, RequestsAfterTheLoopEndedFailInsteadOfHanging) {
  std::thread([&] { (void)app.handle().request_exit(0); }).join();
  EXPECT_EQ(app.runtime().run([] {}), 0);
  std::expected<void, std::string> opened;
  std::thread([&] { opened = open_in_main_window(app.handle(), "https://quorvel.app/"); }).join();
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), "the event loop is not running");
}

}  // namespace
}  // namespace quorvel
