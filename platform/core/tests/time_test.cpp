/*
 * Checks the timing helpers: the fake monotonic clock in platform::clock, the rounding of
 * deadlines into millisecond timeouts, and the timeouts of android::Condition and android::Mutex.
 * The fake-clock test switches back with UseRealClock at its end so later tests see the real
 * clock.
 */
#include <utils/Condition.h>
#include <utils/Mutex.h>
#include <utils/Timers.h>

#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "platform/fake_clock.h"

namespace {

TEST(Clock, FakeClockMovesOnlyWhenAdvanced) {
    nsecs_t real_before = systemTime(SYSTEM_TIME_MONOTONIC);
    platform::clock::UseFakeClock(5000);
    EXPECT_TRUE(platform::clock::IsFake());
    // Once faked, both the explicit monotonic clock and the default systemTime() return the set
    // value.
    EXPECT_EQ(5000, systemTime(SYSTEM_TIME_MONOTONIC));
    EXPECT_EQ(5000, systemTime());
    platform::clock::Advance(ms2ns(16));
    // 16 ms is 16000000 ns, added to the starting 5000.
    EXPECT_EQ(5000 + 16000000, platform::clock::NowNs());
    EXPECT_EQ(5000 + 16000000, systemTime(SYSTEM_TIME_MONOTONIC));
    EXPECT_GT(systemTime(SYSTEM_TIME_REALTIME), s2ns(1500000000)) << "other clocks stay real";
    platform::clock::UseRealClock();
    EXPECT_FALSE(platform::clock::IsFake());
    EXPECT_GE(systemTime(SYSTEM_TIME_MONOTONIC), real_before);
}

struct DelayCase {
    nsecs_t reference;
    nsecs_t timeout;
    int expected_ms;
};

TEST(Timers, MillisecondDelaysRoundUp) {
    // A timeout at or before the reference gives 0; otherwise the gap rounds up to whole
    // milliseconds (1 ns gives 1, 1000001 ns gives 2), and a gap beyond int range is capped at
    // INT_MAX.
    const DelayCase cases[] = {
        {100, 50, 0},       {100, 100, 0},           {0, 1, 1}, {0, 1000000, 1}, {0, 1000001, 2},
        {0, s2ns(3), 3000}, {0, LLONG_MAX, INT_MAX},
    };
    for (const DelayCase& c : cases) {
        EXPECT_EQ(c.expected_ms, toMillisecondTimeoutDelay(c.reference, c.timeout))
            << c.reference << " -> " << c.timeout;
    }
    EXPECT_EQ(2000, ns2ms(s2ns(2)));
    EXPECT_EQ(3000, ns2us(ms2ns(3)));
}

TEST(Condition, WaitRelativeTimesOutAndSignalWakes) {
    android::Mutex mutex;
    android::Condition condition;
    {
        android::Mutex::Autolock lock(mutex);
        // No one signals, so the 1 ms wait ends with -ETIMEDOUT.
        EXPECT_EQ(-ETIMEDOUT, condition.waitRelative(mutex, ms2ns(1)));
    }
    bool ready = false;
    android::status_t woke = android::OK;
    std::thread signaller;
    {
        android::Mutex::Autolock lock(mutex);
        // Started under the lock: it can set `ready` and signal only once this thread
        // waits (the wait is what releases the mutex), so the signal must end a wait.
        signaller = std::thread([&] {
            android::Mutex::Autolock inner(mutex);
            ready = true;
            condition.signal();
        });
        while (!ready && woke == android::OK) woke = condition.waitRelative(mutex, s2ns(10));
    }
    signaller.join();
    EXPECT_EQ(android::OK, woke) << "the signal did not end the wait";
}

TEST(Mutex, TryLockFailsWhileHeldElsewhere) {
    android::Mutex mutex;
    android::AutoMutex lock(mutex);
    android::status_t other = android::OK;
    std::thread([&] { other = mutex.tryLock(); }).join();
    // tryLock from another thread fails at once with -EBUSY, and timedLock gives up after 1 ms
    // with -ETIMEDOUT.
    EXPECT_EQ(-EBUSY, other);
    std::thread([&] { other = mutex.timedLock(ms2ns(1)); }).join();
    EXPECT_EQ(-ETIMEDOUT, other);
}

}  // namespace
