// The monotonic clock behind systemTime(SYSTEM_TIME_MONOTONIC), and the wall clock.
//
// Both read the kernel's clocks unless a clock source is installed (<platform/clock_source.h>):
// the test library's fake clock (<platform/fake_clock.h>) uses that to step time without
// sleeping. A Looper's delayed messages follow the source (a step wakes the Looper); time-outs
// of Looper polls, Condition and Thread waits always run in real time.
#pragma once

#include <cstdint>

namespace platform {
namespace clock {

// Nanoseconds of the monotonic clock (CLOCK_MONOTONIC).
int64_t NowNs();

// Wall time: nanoseconds since 1970 (CLOCK_REALTIME).
int64_t WallNowNs();

}  // namespace clock
}  // namespace platform
