// The seam through which the test library replaces the clocks of <platform/clock.h>.
// Production code never installs a source; with none installed (the default) the clocks cost
// one atomic load more than the kernel's, and so does a Looper's timed wait.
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
// must outlive its installation; a static object is meant. Waits timed by the installed
// source are woken, as by NotifyClockMoved(). A wait that began before any source was
// installed keeps its real-time time-out: install the source before starting the threads
// that wait on it.
void SetClockSource(const ClockSource* source);

// Called by the installed source after its time moved (a test stepping its fake clock): the
// threads waiting for a time on it (a Looper's delayed messages) wake and read it again, so
// what is now due runs without waiting in real time.
void NotifyClockMoved();

}  // namespace clock
}  // namespace platform
