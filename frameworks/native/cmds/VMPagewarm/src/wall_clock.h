// Wall-clock time for the service: the platform's wall clock, which follows the fake clock
// in tests so they can step days without sleeping.
#pragma once

#include <stdint.h>

#include <platform/clock.h>

namespace preload {

inline int64_t WallClockNs() {
    return platform::clock::WallNowNs();
}
inline int64_t WallClockSeconds() {
    return WallClockNs() / 1000000000;
}
inline int64_t WallClockMs() {
    return WallClockNs() / 1000000;
}

}  // namespace preload
