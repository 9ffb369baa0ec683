// Test hooks: wall and monotonic time that a test steps, in the units of the OS-abstraction
// layer. The platform's fake clock underneath wakes the timer frameworks at each step, so
// timers now due run without waiting in real time.
#pragma once

#include <stdint.h>

namespace osal {
namespace testing {

// Switches the platform to its fake clock, starting at the current wall time (so certificate
// dates and stored times stay realistic), or at start_seconds since 1970.
void StartFakeClockAtWallTime();
void StartFakeClockAt(int64_t start_seconds);
// Moves the fake clock forward; the timers now due run.
void StepClockMs(int64_t ms);
void StepClockSeconds(int64_t seconds);
// Back to the real clocks.
void StopFakeClock();

}  // namespace testing
}  // namespace osal
