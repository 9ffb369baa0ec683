/*
 * Serves platform time from an installed ClockSource when there is one, and from the kernel clocks
 * otherwise. A wait joins the shared list only if a source is installed when it is built.
 * Installing a source or moving the clock calls each registered wake callback so those waits
 * compute their time-outs again. g_source is stored with release and read with acquire, so a
 * reader sees the source fully set up.
 */
#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>
#include <vector>

#include "clock_wait.h"
#include "platform/clock_source.h"

namespace platform {
namespace clock {
namespace {

std::atomic<const ClockSource*> g_source{nullptr};

// The waits registered while a source is installed.
struct Waits {
    std::mutex lock;
    std::vector<const ClockWait*> list;
};

Waits& TheWaits() {
    static Waits* waits = new Waits;  // outlives static destructors
    return *waits;
}

int64_t Read(clockid_t id) {
    struct timespec ts;
    clock_gettime(id, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace

void SetClockSource(const ClockSource* source) {
    g_source.store(source, std::memory_order_release);
    // Waits registered under the earlier source are woken so that they read the clock again from
    // the new one.
    NotifyClockMoved();
}

void NotifyClockMoved() {
    Waits& waits = TheWaits();
    std::lock_guard<std::mutex> hold(waits.lock);
    for (const ClockWait* wait : waits.list) wait->wake_(wait->context_);
}

ClockWait::ClockWait(void (*wake)(void*), void* context) : wake_(wake), context_(context) {
    // With no source, nothing moves the clock, so the wait stays unregistered and the destructor
    // does nothing.
    if (g_source.load(std::memory_order_acquire) == nullptr) return;
    Waits& waits = TheWaits();
    std::lock_guard<std::mutex> hold(waits.lock);
    waits.list.push_back(this);
    registered_ = true;
}

ClockWait::~ClockWait() {
    if (!registered_) return;
    Waits& waits = TheWaits();
    std::lock_guard<std::mutex> hold(waits.lock);
    // registered_ means the constructor pushed this entry and only this destructor removes it, so
    // find locates it.
    waits.list.erase(std::find(waits.list.begin(), waits.list.end(), this));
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
