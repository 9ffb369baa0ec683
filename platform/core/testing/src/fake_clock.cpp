/*
 * Backs the fake clock with two atomics and a ClockSource whose two readers both return the stored
 * time, installed through SetClockSource. Advance adds to the time and calls NotifyClockMoved so
 * that waiters on the clock check again.
 */
#include "platform/fake_clock.h"

#include <atomic>

#include "platform/clock_source.h"

namespace platform {
namespace clock {
namespace {

std::atomic<bool> g_fake{false};
std::atomic<int64_t> g_fake_now{0};

int64_t FakeNow() {
    return g_fake_now.load();
}

const ClockSource kFakeSource = {FakeNow, FakeNow};

}  // namespace

void UseFakeClock(int64_t start_ns) {
    g_fake_now.store(start_ns);
    // The time is stored before the flag and the source swap, so the first read after switching
    // already sees start_ns.
    g_fake.store(true);
    SetClockSource(&kFakeSource);
}

void Advance(int64_t ns) {
    g_fake_now.fetch_add(ns);
    NotifyClockMoved();
}

void UseRealClock() {
    // The real source is restored before the flag clears, so IsFake stays true until reads are
    // real again.
    SetClockSource(nullptr);
    g_fake.store(false);
}

bool IsFake() {
    return g_fake.load();
}

}  // namespace clock
}  // namespace platform
