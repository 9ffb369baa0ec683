// The seam through which the test library replaces the clocks of <platform/clock.h>.
// Production code never installs a source; with none installed (the default) the clocks cost
// one atomic load more than the kernel's.
#pragma once

#include <cstdint>

namespace platform {
namespace clock {

// What NowNs() and WallNowNs() return while the source is installed. Both readers must be
// set and thread-safe.
struct ClockSource {
    int64_t (*monotonic_ns)();
    int64_t (*wall_ns)();
};

// Installs source for the whole process (nullptr: the kernel's clocks again). The source
// must outlive its installation; a static object is meant.
void SetClockSource(const ClockSource* source);

}  // namespace clock
}  // namespace platform
