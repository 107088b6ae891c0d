// driver_timing.h: one timed unpack of a given archive through the window, for the benchmark
// that sets the window program against mvdat.exe (scripts/bench-window.sh).
#pragma once

#include <chrono>
#include <string>

#include "tests/e2e/driver_fixtures.h"

namespace e2e {

// How long one unpack through the window may take before the run fails.
inline constexpr std::chrono::minutes kTimedUnpackTimeout{30};

// Copies the release files into work\time-unpack with the name list file list, starts the
// program, opens archive through File > Open and waits for the success box. Prints
// "window-unpack-seconds: S", S counted from pressing Open until the box showed, then
// dismisses the box and exits the program. The output goes beside the archive, named after
// it, and that folder must not exist yet.
void TimeUnpack(const Environment& env, const std::string& archive, const std::string& list);

}  // namespace e2e
