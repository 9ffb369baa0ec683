/*
 * Reads the selected clock in nanoseconds and turns deadlines into millisecond delays. The
 * monotonic clock goes through platform::clock so that an installed clock source applies.
 */
#include <utils/Timers.h>

#include <climits>
#include <ctime>

#include "platform/clock.h"

extern "C" {

nsecs_t systemTime(int clock) {
    if (clock == SYSTEM_TIME_MONOTONIC) return platform::clock::NowNs();
    clockid_t id;
    switch (clock) {
        case SYSTEM_TIME_REALTIME:
            id = CLOCK_REALTIME;
            break;
        case SYSTEM_TIME_PROCESS:
            id = CLOCK_PROCESS_CPUTIME_ID;
            break;
        case SYSTEM_TIME_THREAD:
            id = CLOCK_THREAD_CPUTIME_ID;
            break;
        case SYSTEM_TIME_BOOTTIME:
            id = CLOCK_BOOTTIME;
            break;
        default:
            // Unknown clock ids read as 0.
            return 0;
    }
    struct timespec ts;
    clock_gettime(id, &ts);
    return static_cast<nsecs_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int toMillisecondTimeoutDelay(nsecs_t referenceTime, nsecs_t timeoutTime) {
    if (timeoutTime <= referenceTime) return 0;
    nsecs_t delay = timeoutTime - referenceTime;
    // Rounds up so a wait never ends early: 1500000 ns gives 2 ms and 1 ns gives 1 ms. Very large
    // delays clamp to INT_MAX.
    nsecs_t ms = delay / 1000000 + (delay % 1000000 != 0 ? 1 : 0);
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // extern "C"
