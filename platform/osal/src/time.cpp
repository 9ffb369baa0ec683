/*
 * Reports wall-clock time in whole seconds since 1970, truncated from nanoseconds, and reports
 * times before 1970 as 0.
 */
#include <platform/clock.h>

#include "oxel_osal_time.h"

extern "C" uint64_t oxel_osal_get_current_time(void) {
    int64_t seconds = platform::clock::WallNowNs() / 1000000000;
    return seconds < 0 ? 0 : static_cast<uint64_t>(seconds);
}
