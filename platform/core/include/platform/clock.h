// The monotonic clock behind systemTime(SYSTEM_TIME_MONOTONIC) and the wall clock, which tests
// can step.
//
// By default NowNs() reads CLOCK_MONOTONIC. After UseFakeClock() it returns a value that
// changes only through Advance(), so code that measures time can be tested without sleeping.
// The fake clock is process-wide and thread-safe. It does not change how long Looper,
// Condition or Thread waits block: those always wait in real time.
#pragma once

#include <cstdint>

namespace platform {
namespace clock {

// Switches to the fake clock, starting at start_ns.
void UseFakeClock(int64_t start_ns);
// Moves the fake clock forward by ns (no effect on the real clock).
void Advance(int64_t ns);
// Switches back to CLOCK_MONOTONIC.
void UseRealClock();
// True while the fake clock is in use.
bool IsFake();
// Nanoseconds of the current clock.
int64_t NowNs();

// Wall time: nanoseconds since 1970 (CLOCK_REALTIME). While the fake clock is in use its value
// is taken as the wall time, so tests start it at a date and step days without sleeping.
int64_t WallNowNs();

}  // namespace clock
}  // namespace platform
