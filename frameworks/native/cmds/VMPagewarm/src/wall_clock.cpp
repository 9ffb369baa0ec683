/*
 * Returns nanoseconds from the platform's fake clock when one is active, otherwise CLOCK_REALTIME
 * seconds times 1e9 plus nanoseconds.
 */
#include "wall_clock.h"

#include <time.h>

#include <platform/clock.h>

namespace preload {

int64_t WallClockNs() {
    if (platform::clock::IsFake()) return platform::clock::NowNs();
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace preload
