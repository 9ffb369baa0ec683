// Time in nanoseconds, and the system clocks.
//
// systemTime(SYSTEM_TIME_MONOTONIC) follows platform::clock (<platform/clock.h>), which tests
// can switch to a fake clock they step by hand (<platform/fake_clock.h> in the test library).
// The other clocks are always real.
#pragma once

#include <stdint.h>

typedef int64_t nsecs_t;

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SYSTEM_TIME_REALTIME = 0,   // wall clock
    SYSTEM_TIME_MONOTONIC = 1,  // since boot, not counting suspend (steppable in tests)
    SYSTEM_TIME_PROCESS = 2,    // CPU time of this process
    SYSTEM_TIME_THREAD = 3,     // CPU time of this thread
    SYSTEM_TIME_BOOTTIME = 4,   // since boot, counting suspend
};

#ifdef __cplusplus
nsecs_t systemTime(int clock = SYSTEM_TIME_MONOTONIC);
#else
nsecs_t systemTime(int clock);
#endif

// Milliseconds from referenceTime until timeoutTime, rounded up, for poll-style time-outs:
// 0 when timeoutTime has passed, INT32_MAX when it is too far away.
int toMillisecondTimeoutDelay(nsecs_t referenceTime, nsecs_t timeoutTime);

#ifdef __cplusplus
}
#endif

static inline nsecs_t seconds_to_nanoseconds(nsecs_t secs) {
    return secs * 1000000000;
}
static inline nsecs_t milliseconds_to_nanoseconds(nsecs_t ms) {
    return ms * 1000000;
}
static inline nsecs_t microseconds_to_nanoseconds(nsecs_t us) {
    return us * 1000;
}
static inline nsecs_t nanoseconds_to_seconds(nsecs_t ns) {
    return ns / 1000000000;
}
static inline nsecs_t nanoseconds_to_milliseconds(nsecs_t ns) {
    return ns / 1000000;
}
static inline nsecs_t nanoseconds_to_microseconds(nsecs_t ns) {
    return ns / 1000;
}

static inline nsecs_t s2ns(nsecs_t v) {
    return seconds_to_nanoseconds(v);
}
static inline nsecs_t ms2ns(nsecs_t v) {
    return milliseconds_to_nanoseconds(v);
}
static inline nsecs_t us2ns(nsecs_t v) {
    return microseconds_to_nanoseconds(v);
}
static inline nsecs_t ns2s(nsecs_t v) {
    return nanoseconds_to_seconds(v);
}
static inline nsecs_t ns2ms(nsecs_t v) {
    return nanoseconds_to_milliseconds(v);
}
static inline nsecs_t ns2us(nsecs_t v) {
    return nanoseconds_to_microseconds(v);
}
