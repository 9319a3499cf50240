#include "shell/start_trace.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace shell {

void trace_start(std::string_view step) {
  // Read at every call rather than kept: the start has no place for state of its own, and the
  // lookup costs far less than the steps it marks.
  const char* wanted = std::getenv("QUORVEL_TRACE_START");
  if (wanted == nullptr || *wanted == '\0') return;
  using std::chrono::duration, std::chrono::steady_clock;
  double now = duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
  constexpr std::size_t kStepLimit = 64;
  std::fprintf(stderr, "quorvel-desktop: start trace: %.3f %.*s\n", now,
               static_cast<int>(std::min(step.size(), kStepLimit)), step.data());
  std::fflush(stderr);
}

}  // namespace shell
