#include "shell/start_trace.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace shell {

bool start_trace_built() {
#ifdef QUORVEL_START_TRACE
  return true;
#else
  return false;
#endif
}

void trace_start(std::string_view step) {
  // Only builds made for driving and measuring the program listen for the switch: a shipped
  // program reads nothing from its environment beyond its home folder and proxies.
  if (!start_trace_built()) return;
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
