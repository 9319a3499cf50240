/*
 * Switches the trace on or off through an environment variable, calls trace_start and compares
 * what reached stderr. The calls go through traced_with, whose TraceSwitch puts the variable back
 * afterwards, so tests do not affect one another. Depending on start_trace_built(), either the
 * tests that expect a line or the one that expects silence skip themselves.
 */
#include "shell/start_trace.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Sets or clears the trace's switch for one test and puts back what was there.
class TraceSwitch {
 public:
  explicit TraceSwitch(const char* value) {
    // Copied into a string, because the pointer from getenv may not survive the setenv or unsetenv
    // that follows.
    if (const char* old = std::getenv(kName)) old_ = old;
    if (value != nullptr) {
      setenv(kName, value, 1);
    } else {
      unsetenv(kName);
    }
  }
  ~TraceSwitch() {
    if (old_) {
      setenv(kName, old_->c_str(), 1);
    } else {
      unsetenv(kName);
    }
  }

 private:
  static constexpr const char* kName = "QUORVEL_TRACE_START";
  std::optional<std::string> old_;
};

// Tests in one process pass different values, so trace_start must not settle on what it found at
// its first call.
std::string traced_with(const char* value, std::string_view step) {
  TraceSwitch set(value);
  testing::internal::CaptureStderr();
  shell::trace_start(step);
  return testing::internal::GetCapturedStderr();
}

TEST(StartTrace, SilentUnlessAskedFor) {
  EXPECT_EQ(traced_with(nullptr, "run"), "");
  EXPECT_EQ(traced_with("", "run"), "");
}

// A build that is shipped does not hear the switch at all.
TEST(StartTrace, SilentWhereNotBuiltIn) {
  if (shell::start_trace_built()) GTEST_SKIP() << "this build listens for the trace's switch";
  EXPECT_EQ(traced_with("1", "run"), "");
}

TEST(StartTrace, OneLineWithTheMonotonicTimeAndTheStep) {
  if (!shell::start_trace_built()) GTEST_SKIP() << "the trace is left out of this build";
  auto before =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
  std::string line = traced_with("1", "loop ready");
  const std::string prefix = "quorvel-desktop: start trace: ";
  ASSERT_TRUE(line.starts_with(prefix)) << line;
  ASSERT_TRUE(line.ends_with(" loop ready\n")) << line;
  // stod stops at the space before the step: "12.5 loop ready" gives 12.5.
  double stamped = std::stod(line.substr(prefix.size()));
  // The small slack allows for rounding in the printed time; the wide upper bound still catches a
  // wrong clock or unit without failing on a slow machine.
  EXPECT_GE(stamped, before - 0.001);
  EXPECT_LT(stamped, before + 60'000);
}

TEST(StartTrace, ALongStepIsCut) {
  if (!shell::start_trace_built()) GTEST_SKIP() << "the trace is left out of this build";
  // The step is 208 characters long, so a line under 120 must have been cut, and its end shows
  // that the newline survived.
  std::string line = traced_with("1", "command " + std::string(200, 'x'));
  EXPECT_LT(line.size(), 120u) << line;
  EXPECT_TRUE(line.ends_with("x\n")) << line;
}

}  // namespace
