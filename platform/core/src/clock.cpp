#include "platform/clock.h"

#include <atomic>
#include <ctime>

namespace platform {
namespace clock {
namespace {

std::atomic<bool> g_fake{false};
std::atomic<int64_t> g_fake_now{0};

}  // namespace

void UseFakeClock(int64_t start_ns) {
    g_fake_now.store(start_ns);
    g_fake.store(true);
}

void Advance(int64_t ns) {
    g_fake_now.fetch_add(ns);
}

void UseRealClock() {
    g_fake.store(false);
}

bool IsFake() {
    return g_fake.load();
}

int64_t NowNs() {
    if (g_fake.load()) return g_fake_now.load();
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

int64_t WallNowNs() {
    if (g_fake.load()) return g_fake_now.load();
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace clock
}  // namespace platform
