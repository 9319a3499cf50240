#pragma once

#include <string_view>

namespace shell {

// Writes one line on standard error for a step of the start, with the monotonic clock's time
// in milliseconds, when the environment sets QUORVEL_TRACE_START (never by default) in a build
// configured with QUORVEL_AUTOMATION (the one the end-to-end tests and benchmarks use). It is
// for finding where a start's time goes: the lines name steps only, never an address, a
// token or a code, and a reader subtracts the first line's time (or its own clock's, which
// is the same one) to see each step's offset.
void trace_start(std::string_view step);

// Whether this build listens for QUORVEL_TRACE_START at all.
bool start_trace_built();

}  // namespace shell
