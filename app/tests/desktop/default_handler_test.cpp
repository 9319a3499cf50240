// Launches through the desktop's default handler with real GIO on a session bus of the
// test's own (CTest runs it under dbus-run-session). The handlers are D-Bus activatable
// stand-ins that answer after a set time, registered in the test's own XDG directories.
#include "default_handler.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "scratch_dir.hpp"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using desktop_testing::ScratchDir;

// A stand-in application (session_bus_stub) that answers Open after delay_ms, registered as
// the default handler of scheme.
class Handler {
 public:
  Handler(const std::filesystem::path& xdg, const std::string& id, const std::string& scheme,
          int delay_ms) {
    std::ofstream(xdg / "data" / "applications" / (id + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=" << id << "\nExec=/bin/false %u\n"
        << "DBusActivatable=true\nMimeType=x-scheme-handler/" << scheme << ";\n";
    std::ofstream(xdg / "config" / "mimeapps.list", std::ios::app)
        << "x-scheme-handler/" << scheme << "=" << id << ".desktop\n";
    std::string delay = std::to_string(delay_ms);
    const char* argv[] = {QUORVEL_SESSION_BUS_STUB, "slow-application", id.c_str(), delay.c_str(),
                          nullptr};
    int out = -1;
    g_autoptr(GError) error = nullptr;
    if (!g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_DEFAULT,
                                  nullptr, nullptr, &pid_, nullptr, &out, nullptr, &error)) {
      ADD_FAILURE() << error->message;
      return;
    }
    // Serving once it says so.
    std::string said;
    char c = 0;
    while (said.find("ready\n") == std::string::npos && ::read(out, &c, 1) == 1) said += c;
    ::close(out);
    EXPECT_NE(said.find("ready\n"), std::string::npos) << said;
  }
  ~Handler() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    g_spawn_close_pid(pid_);
  }

 private:
  GPid pid_ = 0;
};

class DefaultHandlerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    xdg_ = new ScratchDir;
    std::filesystem::create_directories(xdg_->path() / "data" / "applications");
    std::filesystem::create_directories(xdg_->path() / "config");
    std::ofstream(xdg_->path() / "config" / "mimeapps.list") << "[Default Applications]\n";
    ::setenv("XDG_DATA_HOME", (xdg_->path() / "data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (xdg_->path() / "none").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (xdg_->path() / "config").c_str(), 1);
    quick_ = new Handler(xdg_->path(), "app.quorvel.Quick", "quick", 300);
    late_ = new Handler(xdg_->path(), "app.quorvel.Late", "late", 5000);
  }
  static void TearDownTestSuite() {
    delete late_;
    delete quick_;
    delete xdg_;
  }

  static ScratchDir* xdg_;
  static Handler* quick_;
  static Handler* late_;
};

ScratchDir* DefaultHandlerTest::xdg_ = nullptr;
Handler* DefaultHandlerTest::quick_ = nullptr;
Handler* DefaultHandlerTest::late_ = nullptr;

struct Outcome {
  std::vector<std::expected<void, std::string>> answers;
  Clock::duration took{};
  int ticks = 0;  // of a 10 ms timer on the same loop while the launch was out
};

gboolean tick(gpointer ticks) {
  ++*static_cast<int*>(ticks);
  return G_SOURCE_CONTINUE;
}

gboolean quit_loop(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

// Runs the loop until something quits it, or for most_ms at the most.
void run_at_most(GMainLoop* loop, guint most_ms) {
  GSource* timer = g_timeout_source_new(most_ms);
  g_source_set_callback(timer, quit_loop, loop, nullptr);
  g_source_attach(timer, nullptr);
  g_main_loop_run(loop);
  g_source_destroy(timer);
  g_source_unref(timer);
}

// Launches on a main loop of its own and runs it until the answer, then a while longer to
// see that no second answer comes.
Outcome launch(const std::string& address, std::chrono::milliseconds limit) {
  Outcome outcome;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  guint ticker = g_timeout_add(10, tick, &outcome.ticks);
  auto began = Clock::now();
  shell::gtk::launch_default_handler(
      address,
      [&outcome, loop, began](std::expected<void, std::string> answer) {
        outcome.answers.push_back(std::move(answer));
        outcome.took = Clock::now() - began;
        g_main_loop_quit(loop);
      },
      limit);
  run_at_most(loop, 20000);
  g_source_remove(ticker);
  int ticks = outcome.ticks;
  run_at_most(loop, 500);
  g_main_loop_unref(loop);
  outcome.ticks = ticks;
  return outcome;
}

TEST_F(DefaultHandlerTest, AnswersOnceWhenTheHandlerAnswersFailsOrTakesTooLong) {
  struct Case {
    std::string address;
    std::chrono::milliseconds limit;
    std::optional<std::string> failure;  // nullopt: the launch succeeds
    std::chrono::milliseconds earliest;
    std::chrono::milliseconds latest;
  };
  const Case cases[] = {
      {"quick:sprints/7", 5000ms, std::nullopt, 250ms, 4000ms},
      {"late:sprints/7", 400ms, "the default handler did not start in time", 350ms, 3000ms},
      // After a time-out the next launch is as good as the first.
      {"quick:again", 5000ms, std::nullopt, 250ms, 4000ms},
  };
  for (const auto& wanted : cases) {
    SCOPED_TRACE(wanted.address);
    auto outcome = launch(wanted.address, wanted.limit);
    ASSERT_EQ(outcome.answers.size(), 1u);
    if (wanted.failure) {
      ASSERT_FALSE(outcome.answers[0].has_value());
      EXPECT_EQ(outcome.answers[0].error(), *wanted.failure);
    } else {
      EXPECT_TRUE(outcome.answers[0].has_value()) << outcome.answers[0].error();
    }
    EXPECT_GE(outcome.took, wanted.earliest);
    EXPECT_LE(outcome.took, wanted.latest);
    // The loop kept turning while the launch was out (a launch that waited on a loop of
    // its own would leave the 10 ms ticker standing still).
    EXPECT_GE(outcome.ticks, 3);
  }
}

TEST_F(DefaultHandlerTest, ASchemeWithoutHandlerFailsAtOnceWithGiosText) {
  auto outcome = launch("quorvel-nothing:x", 5000ms);
  ASSERT_EQ(outcome.answers.size(), 1u);
  ASSERT_FALSE(outcome.answers[0].has_value());
  EXPECT_FALSE(outcome.answers[0].error().empty());
  EXPECT_LT(outcome.took, 3000ms);
}

}  // namespace
}  // namespace quorvel
