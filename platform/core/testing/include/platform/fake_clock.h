// Test hook: a fake monotonic clock that moves only when the test steps it, so code that
// measures time is tested without sleeping.
//
// After UseFakeClock() platform::clock::NowNs() (and so systemTime(SYSTEM_TIME_MONOTONIC))
// returns a value that changes only through Advance(). WallNowNs() returns the same value,
// taken as the wall time, so tests start it at a date and step days. The fake clock is
// process-wide and thread-safe. A Looper waiting for a delayed message is woken by every
// switch and step, and delivers what is now due at once. Time-outs (of a Looper's poll, a
// Condition, a Thread) still wait in real time.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace platform {
namespace clock {

// Switches to the fake clock, starting at start_ns.
void UseFakeClock(int64_t start_ns);
// Moves the fake clock forward by ns (no effect on the real clock).
void Advance(int64_t ns);
// Switches back to the kernel's clocks.
void UseRealClock();
// True while the fake clock is in use.
bool IsFake();

}  // namespace clock
}  // namespace platform
