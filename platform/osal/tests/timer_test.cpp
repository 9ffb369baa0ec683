/*
 * Tests the OSAL timer framework under a fake clock. The fixture starts the clock and creates a
 * framework with a 100 ms tick, two events and a probe timer. Time moves only through StepClockMs,
 * so each test steps the clock and then waits on an event its callback sets. NothingElseDue shows
 * that nothing fired: it starts the probe, which runs after every timer already due. Cases cover
 * one-shot and repeating timers, a callback that stops and restarts its own timer, and freeing a
 * timer while its callback runs.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "osal_testing/clock_step.h"
#include "oxel_osal_event.h"
#include "oxel_osal_timer.h"

namespace {

const int32_t kLatchMs = 10000;  // generous: only a broken timer waits this long

// The fake clock runs for each test, so 30-second periods expire by stepping.
class OsalTimer : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fixed start makes every test begin at the same clock value.
        osal::testing::StartFakeClockAt(1700000000);
        // 100 is the tick: deadlines round up to multiples of it.
        ASSERT_EQ(oxel_osal_timer_framework_init(100, &framework_), 0u);
        ASSERT_EQ(oxel_osal_event_create(&fired_), 0u);
        ASSERT_EQ(oxel_osal_event_create(&probe_fired_), 0u);
        // Created with zero periods, so starting it with 0 makes it due at once.
        ASSERT_EQ(
            oxel_osal_timer_create(framework_, "probe", 0, 0, 0, SetEvent, probe_fired_, &probe_),
            0u);
    }
    void TearDown() override {
        // The framework goes first, so no callback can set an event after it is destroyed.
        EXPECT_EQ(oxel_osal_timer_framework_uninit(framework_), 0u);
        oxel_osal_event_destroy(fired_);
        oxel_osal_event_destroy(probe_fired_);
        osal::testing::StopFakeClock();
    }

    static void SetEvent(void* event) {
        oxel_osal_event_set_with_flag(static_cast<oxel_osal_event*>(event), 1);
    }

    // True when no timer other than the probe was due: the probe, due now, runs after every
    // timer whose deadline has passed, so a timer that is due would have run first.
    bool NothingElseDue() {
        oxel_osal_timer_start(framework_, probe_, 0);
        // The probe's own firing is waited for with the generous limit, then fired_ is only
        // checked, with no wait.
        EXPECT_EQ(oxel_osal_event_waitset_with_flag(probe_fired_, kLatchMs, 1), 0u);
        return oxel_osal_event_waitset_with_flag(fired_, 0, 1) == OXEL_OSAL_ERROR_TIMEOUT;
    }

    oxel_osal_timer_framework* framework_ = nullptr;
    oxel_osal_timer* probe_ = nullptr;
    oxel_osal_event* fired_ = nullptr;
    oxel_osal_event* probe_fired_ = nullptr;
};

TEST_F(OsalTimer, FiresOncePerStartAtItsPeriod) {
    oxel_osal_timer* timer = nullptr;
    // With 0 in the repeat argument, the timer fires once per start.
    ASSERT_EQ(oxel_osal_timer_create(framework_, "T", 0, 30000, 30000, SetEvent, fired_, &timer),
              0u);
    ASSERT_EQ(oxel_osal_timer_start(framework_, timer, 30000), 0u);
    // One millisecond short of the 30000 ms deadline, the timer must not have fired yet.
    osal::testing::StepClockMs(29999);
    EXPECT_TRUE(NothingElseDue());
    osal::testing::StepClockMs(1);
    EXPECT_EQ(oxel_osal_event_waitset_with_flag(fired_, kLatchMs, 1), 0u);
    osal::testing::StepClockMs(60000);
    EXPECT_TRUE(NothingElseDue());  // one-shot: not again without a start

    // A start of 0 takes the 30000 ms period given at creation.
    ASSERT_EQ(oxel_osal_timer_start(framework_, timer, 0), 0u);  // 0: the create period
    // Stopped before any step, so the pending expiry must never run.
    ASSERT_EQ(oxel_osal_timer_stop(framework_, timer), 0u);
    osal::testing::StepClockMs(30000);
    EXPECT_TRUE(NothingElseDue());
    EXPECT_EQ(oxel_osal_timer_free(framework_, timer), 0u);
    // Once freed, the handle is refused as a bad argument.
    EXPECT_EQ(oxel_osal_timer_start(framework_, timer, 1), OXEL_OSAL_ERROR_BAD_ARGUMENT);
}

TEST_F(OsalTimer, RepeatingTimerRearmsItself) {
    oxel_osal_timer* timer = nullptr;
    // A repeat argument of 1 re-arms the timer after each run, so every 1000 ms step fires it
    // again.
    ASSERT_EQ(oxel_osal_timer_create(framework_, "R", 1, 1000, 1000, SetEvent, fired_, &timer), 0u);
    oxel_osal_timer_start(framework_, timer, 1000);
    for (int i = 0; i < 3; ++i) {
        osal::testing::StepClockMs(1000);
        EXPECT_EQ(oxel_osal_event_waitset_with_flag(fired_, kLatchMs, 1), 0u) << i;
    }
}

// Shared with the callback: runs counts its calls, and uninit_result keeps what uninit returned on
// the framework's thread.
struct SelfRestart {
    oxel_osal_timer_framework* framework;
    oxel_osal_timer* timer;
    oxel_osal_event* fired;
    std::atomic<int> runs{0};
    std::atomic<uint32_t> uninit_result{0};
};

// Runs on the framework's thread. Stop and start of its own timer must not block there, and uninit
// from there must be refused.
void StopAndRestartSelf(void* raw) {
    auto* job = static_cast<SelfRestart*>(raw);
    job->runs++;
    oxel_osal_timer_stop(job->framework, job->timer);
    // The restart at 5000 ms is what makes the next step fire again.
    oxel_osal_timer_start(job->framework, job->timer, 5000);
    job->uninit_result = oxel_osal_timer_framework_uninit(job->framework);
    oxel_osal_event_set_with_flag(job->fired, 1);
}

TEST_F(OsalTimer, CallbackMayStopAndRestartItsOwnTimer) {
    SelfRestart job{framework_, nullptr, fired_};
    ASSERT_EQ(oxel_osal_timer_create(framework_, "S", 0, 5000, 5000, StopAndRestartSelf, &job,
                                     &job.timer),
              0u);
    oxel_osal_timer_start(framework_, job.timer, 5000);
    // The second round fires only because the callback re-armed the one-shot timer.
    for (int i = 1; i <= 2; ++i) {
        osal::testing::StepClockMs(5000);
        ASSERT_EQ(oxel_osal_event_waitset_with_flag(fired_, kLatchMs, 1), 0u);
        EXPECT_EQ(job.runs.load(), i);
    }
    EXPECT_EQ(job.uninit_result.load(), OXEL_OSAL_ERROR_FAILURE);  // not from its own thread
}

struct Gate {
    oxel_osal_event* entered;
    oxel_osal_event* release;
};

void BlockUntilReleased(void* raw) {
    auto* gate = static_cast<Gate*>(raw);
    oxel_osal_event_set_with_flag(gate->entered, 1);
    // Bounded by kLatchMs, so a release that never comes cannot hold the framework forever.
    oxel_osal_event_waitset_with_flag(gate->release, kLatchMs, 1);
}

TEST_F(OsalTimer, FreeDuringItsCallbackDoesNotWait) {
    oxel_osal_event* release = nullptr;
    ASSERT_EQ(oxel_osal_event_create(&release), 0u);
    Gate gate{fired_, release};
    oxel_osal_timer* timer = nullptr;
    ASSERT_EQ(oxel_osal_timer_create(framework_, "G", 0, 10, 10, BlockUntilReleased, &gate, &timer),
              0u);
    oxel_osal_timer_start(framework_, timer, 10);
    osal::testing::StepClockMs(10);
    EXPECT_TRUE(NothingElseDue());  // 10 ms round up to the framework's 100 ms tick
    // Ninety more milliseconds reach the 100 ms tick, where the callback runs.
    osal::testing::StepClockMs(90);
    ASSERT_EQ(oxel_osal_event_waitset_with_flag(fired_, kLatchMs, 1), 0u);
    // The callback is blocked; freeing returns at once and the callback finishes safely.
    EXPECT_EQ(oxel_osal_timer_free(framework_, timer), 0u);
    // Letting the blocked callback return. The probe afterwards shows the framework still runs
    // timers.
    oxel_osal_event_set_with_flag(release, 1);
    EXPECT_TRUE(NothingElseDue());
    oxel_osal_event_destroy(release);
}

}  // namespace
