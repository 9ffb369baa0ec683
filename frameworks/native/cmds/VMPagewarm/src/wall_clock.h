// Wall-clock time for the service (CLOCK_REALTIME). Under the platform's fake
// clock the fake value is taken as the wall-clock time, so tests can step
// days without sleeping.
#pragma once

#include <stdint.h>

namespace preload {

int64_t WallClockNs();
inline int64_t WallClockSeconds() {
    return WallClockNs() / 1000000000;
}
inline int64_t WallClockMs() {
    return WallClockNs() / 1000000;
}

}  // namespace preload
