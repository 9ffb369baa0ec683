/*
 * Converts the test's seconds and milliseconds into the nanoseconds of the platform's fake clock:
 * 5 s becomes 5000 ms and then 5000000000 ns.
 */
#include "osal_testing/clock_step.h"

#include <time.h>

#include <platform/fake_clock.h>

namespace osal {
namespace testing {

void StartFakeClockAtWallTime() {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // Only whole seconds are kept, and the nanoseconds of the wall time are dropped.
    StartFakeClockAt(now.tv_sec);
}

void StartFakeClockAt(int64_t start_seconds) {
    platform::clock::UseFakeClock(start_seconds * 1000000000LL);
}

void StepClockMs(int64_t ms) {
    platform::clock::Advance(ms * 1000000LL);
}

void StepClockSeconds(int64_t seconds) {
    StepClockMs(seconds * 1000);
}

void StopFakeClock() {
    platform::clock::UseRealClock();
}

}  // namespace testing
}  // namespace osal
