#include "platform/clock.h"

#include <atomic>
#include <ctime>

#include "platform/clock_source.h"

namespace platform {
namespace clock {
namespace {

std::atomic<const ClockSource*> g_source{nullptr};

int64_t Read(clockid_t id) {
    struct timespec ts;
    clock_gettime(id, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace

void SetClockSource(const ClockSource* source) {
    g_source.store(source, std::memory_order_release);
}

int64_t NowNs() {
    if (const ClockSource* source = g_source.load(std::memory_order_acquire)) {
        return source->monotonic_ns();
    }
    return Read(CLOCK_MONOTONIC);
}

int64_t WallNowNs() {
    if (const ClockSource* source = g_source.load(std::memory_order_acquire)) {
        return source->wall_ns();
    }
    return Read(CLOCK_REALTIME);
}

}  // namespace clock
}  // namespace platform
