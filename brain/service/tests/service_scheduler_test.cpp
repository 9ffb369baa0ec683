// The scheduler's answers to resume, pause and death, its dumpsys commands and its work queue.
#include <platform/fake_clock.h>

#include <vector>

#include "service_scheduler_fixture.h"

namespace android {
namespace durazozavid {
namespace {

// The log texts checked below spell out 2100, so kApp must stay in step with them.
constexpr int kApp = 2100;
constexpr int kOther = 2200;

// Resume writes the pid to perf-ready and "0" to boost; pause writes "-1" and "1" and releases the
// worker and listener, while the brain stays cached in the scheduler.
TEST_F(SchedulerTest, ResumeAndPauseTellTheKernelModule) {
    Resume(kApp);
    EXPECT_EQ(std::to_string(kApp), PerfReady());
    EXPECT_EQ("0", Boost());
    ASSERT_NE(nullptr, scheduler_->GetCurrentBrain());
    EXPECT_EQ(kApp, scheduler_->GetCurrentBrain()->GetPid());
    EXPECT_TRUE(scheduler_->GetObserver()->HasListener(kApp));

    Pause(kApp);
    EXPECT_EQ("-1", PerfReady());
    EXPECT_EQ("1", Boost());
    EXPECT_EQ(nullptr, scheduler_->GetCurrentBrain());
    EXPECT_FALSE(scheduler_->GetObserver()->HasListener(kApp));
    EXPECT_EQ(nullptr, scheduler_->GetThreadPool()->FindThread(kApp));
    EXPECT_NE(nullptr, scheduler_->FindBrain(kApp)) << "a paused app keeps its brain";
}

TEST_F(SchedulerTest, DuplicateResumeChangesNothing) {
    Resume(kApp);
    const sp<Brain> brain = scheduler_->GetCurrentBrain();
    // A sentinel: if the duplicate resume wrote perf-ready again, this value would be gone.
    SetPerfReady("untouched");
    Resume(kApp);
    EXPECT_TRUE(Logged('E', "PID 2100 is alreay resumed, skip duplicate notification"));
    EXPECT_EQ("untouched", PerfReady());
    EXPECT_EQ(brain, scheduler_->GetCurrentBrain());
}

TEST_F(SchedulerTest, ResumeAfterPauseRebindsTheLearnedBrain) {
    // Raises the level so the debug line checked below gets written.
    Utils::loglevel_ = 3;
    Resume(kApp);
    const sp<Brain> brain = scheduler_->GetCurrentBrain();
    Pause(kApp);
    Resume(kApp);
    EXPECT_TRUE(Logged('D', "found exist Brain for 2100"));
    EXPECT_EQ(brain, scheduler_->GetCurrentBrain());
    EXPECT_TRUE(Active(kApp));
}

TEST_F(SchedulerTest, DeathOfAPausedAppDropsItsBrain) {
    Resume(kApp);
    Pause(kApp);
    SetPerfReady("untouched");
    // Clearing makes sure the missing-worker warning comes from Died, which runs the pause path
    // again, and not from the earlier Pause.
    capture_.Clear();
    Died(kApp);
    EXPECT_EQ("-1", PerfReady());
    EXPECT_TRUE(Logged('W', "[onPause] can't find worker thread, maybe already paused before"));
    EXPECT_TRUE(Logged('I', "onDied with pid 2100"));
    EXPECT_EQ(nullptr, scheduler_->FindBrain(kApp));

    // A death without a brain does nothing at all.
    SetPerfReady("untouched");
    // The brain is already gone, so this second death writes nothing and the sentinel survives.
    Died(kApp);
    EXPECT_EQ("untouched", PerfReady());
}

TEST_F(SchedulerTest, PauseOfABackgroundAppClearsTheCurrentBrain) {
    Resume(kApp);
    Resume(kOther);
    ASSERT_EQ(kOther, scheduler_->GetCurrentBrain()->GetPid());
    // Pausing any app clears the current brain even though kOther is current, yet kOther's worker
    // keeps running.
    Pause(kApp);
    EXPECT_EQ("-1", PerfReady());
    EXPECT_EQ(nullptr, scheduler_->GetCurrentBrain());
    EXPECT_TRUE(Active(kOther)) << "the foreground app keeps its worker";
    EXPECT_EQ(-1, Dumpsys("batch_update", "")) << "no current brain any more";
}

TEST_F(SchedulerTest, AFifthAppFindsNoWorker) {
    // Pids 2101 to 2104 take the four workers in turn, so 2102 ends up on index 1.
    for (int pid = 1; pid <= 4; ++pid) Resume(kApp + pid);
    const sp<Brain> fourth = scheduler_->GetCurrentBrain();
    // Set to "1" so that the "0" checked later proves the failed resume still wrote boost.
    SetBoost("1");
    Resume(kApp + 5);
    EXPECT_TRUE(Logged('E', "[onResume] no available worker thread!!"));
    EXPECT_EQ(std::to_string(kApp + 5), PerfReady());
    EXPECT_EQ(fourth, scheduler_->GetCurrentBrain());
    EXPECT_EQ("0", Boost()) << "the still-current brain's selector resumed";
    EXPECT_EQ(nullptr, scheduler_->FindBrain(kApp + 5));

    // The pool lends the first free worker in index order.
    Pause(kApp + 2);
    // Pausing 2102 frees index 1, and the next resume must take that worker.
    const sp<WorkerThread> freed = scheduler_->GetThreadPool()->GetWorker(1);
    EXPECT_EQ(WorkerThread::kStateFree, freed->GetState());
    Resume(kApp + 5);
    EXPECT_EQ(freed, scheduler_->GetThreadPool()->FindThread(kApp + 5));
}

TEST_F(SchedulerTest, DisabledServiceDropsNotificationsAndEndsTheCurrentBrain) {
    Resume(kApp);
    // Raised after the first resume so the three skip lines below are written.
    Utils::loglevel_ = 3;
    EXPECT_EQ(0, Dumpsys("disable", "true"));
    EXPECT_EQ("-1", PerfReady()) << "0 first, then the ended brain's -1";
    EXPECT_EQ(nullptr, scheduler_->FindBrain(kApp));
    EXPECT_TRUE(scheduler_->GetObserver()->IsBypassed());

    Resume(kApp);
    Pause(kApp);
    Died(kApp);
    EXPECT_TRUE(Logged('D', "skip resume since disabled"));
    EXPECT_TRUE(Logged('D', "skip pause since disabled"));
    EXPECT_TRUE(Logged('D', "skip died since disabled"));
    EXPECT_EQ("-1", PerfReady());
    EXPECT_EQ(nullptr, scheduler_->GetCurrentBrain());

    // The value is compared exactly, so "TRUE" switches the service back on and perf-ready gets
    // "0".
    EXPECT_EQ(0, Dumpsys("disable", "TRUE")) << "anything but \"true\" switches back on";
    EXPECT_EQ("0", PerfReady());
    EXPECT_FALSE(scheduler_->GetObserver()->IsBypassed());
    Resume(kApp);
    EXPECT_TRUE(Active(kApp));
}

TEST_F(SchedulerTest, DisableFalseStillEndsTheCurrentBrain) {
    // Any disable command ends the current brain, even one that leaves the service on.
    Resume(kApp);
    EXPECT_EQ(0, Dumpsys("disable", "false"));
    EXPECT_EQ(nullptr, scheduler_->FindBrain(kApp));
    EXPECT_FALSE(Active(kApp));
    EXPECT_EQ("-1", PerfReady());
}

TEST_F(SchedulerTest, DumpsysResults) {
    struct Case {
        const char* command;
        const char* argument;
        bool withApp;
        int result;
    };
    const Case cases[] = {
        {"no_such_command", "", true, -1},
        {"Set_debug", "true", true, -1},  // commands match case-sensitively
        {"batch_update", "", false, -1},
        {"batch_update_reset", "", false, -1},
        {"batch_update", "", true, 0},
        {"batch_update", "set_predictor,NumOfTrainData1st", true, -1},
        {"batch_update", "set_calibrator,DdrMode,3", true, 0},
        {"batch_update", "set_calibrator,no_such_key,1", true, 0},  // reported in the log only
        {"set_loglevel", "2", false, 0},
        {"set_dumpfile", "false", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " '" << c.argument << "'");
        // Each case starts without a brain; Died afterwards drops it so the next case starts
        // clean.
        if (c.withApp) Resume(kApp);
        // The third value is only echoed in the log line, as the check after the loop shows.
        EXPECT_EQ(c.result, Dumpsys(c.command, c.argument, "ignored"));
        if (c.withApp) Died(kApp);
    }
    EXPECT_TRUE(Logged('I', "dumpsys batch_update set_calibrator,DdrMode,3 ignored"));
}

TEST_F(SchedulerTest, BatchUpdateReachesTheRunningBrain) {
    Resume(kApp);
    const sp<Brain> brain = scheduler_->GetCurrentBrain();
    // Two triples in one batch both reach the same selector without replacing the brain;
    // boost_mode 1 shows up as "1" in the boost node.
    EXPECT_EQ(0, Dumpsys("batch_update", "set_calibrator,DdrMode,3,set_calibrator,boost_mode,1"));
    EXPECT_EQ(brain, scheduler_->GetCurrentBrain());
    EXPECT_EQ(3, brain->GetSelector()->GetDdrMode());
    EXPECT_EQ("1", Boost());
}

TEST_F(SchedulerTest, BatchResetRebuildsTheBrainAndItsSettingsHold) {
    Resume(kApp);
    const sp<Brain> old = scheduler_->GetCurrentBrain();
    // The reset builds a new brain and applies the batch after the new selector's resume, so
    // DdrMode 0 and boost_mode 1 survive it.
    EXPECT_EQ(0, Dumpsys("batch_update_reset",
                         "set_calibrator,DdrMode,0,set_calibrator,boost_mode,1,"
                         "set_predictor,NumOfTrainData1st,50"));
    const sp<Brain> brain = scheduler_->GetCurrentBrain();
    ASSERT_NE(nullptr, brain);
    EXPECT_NE(old, brain) << "the learning is lost";
    EXPECT_TRUE(Active(kApp));
    // The new selector's resume resets its modes; the batch must still be in force after it.
    EXPECT_EQ(0, brain->GetSelector()->GetDdrMode());
    EXPECT_EQ(1, brain->GetSelector()->GetBoostMode());
    EXPECT_EQ("1", Boost());
    EXPECT_EQ(std::to_string(kApp), PerfReady());
}

TEST_F(SchedulerTest, SwitchChangesRebuildTheCurrentBrainOnlyWhenTheyChange) {
    Resume(kApp);
    const sp<Brain> first = scheduler_->GetCurrentBrain();
    // Only the exact "true" reads as true, so "TRUE" stores false, which equals the old value and
    // restarts nothing.
    EXPECT_EQ(0, Dumpsys("set_noselect", "TRUE"));  // reads as false: no change
    EXPECT_FALSE(Utils::noselect_.load());
    EXPECT_EQ(first, scheduler_->GetCurrentBrain());

    // A changed switch rebuilds the current brain, and the new one must be running.
    EXPECT_EQ(0, Dumpsys("set_debug", "true"));
    EXPECT_TRUE(Utils::debug_.load());
    const sp<Brain> second = scheduler_->GetCurrentBrain();
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(Active(kApp));

    EXPECT_EQ(0, Dumpsys("set_debug", "true"));
    EXPECT_EQ(second, scheduler_->GetCurrentBrain()) << "an unchanged switch restarts nothing";

    // Without a current app only the stored value changes.
    Pause(kApp);
    EXPECT_EQ(0, Dumpsys("set_observeonly", "true"));
    EXPECT_TRUE(Utils::observeonly_.load());
    EXPECT_EQ(nullptr, scheduler_->GetCurrentBrain());
}

TEST_F(SchedulerTest, NegativeLogLevelSilencesEvenErrors) {
    EXPECT_EQ(0, Dumpsys("set_loglevel", "-1"));
    EXPECT_EQ(-1, Utils::loglevel_.load());
    Resume(kApp);
    capture_.Clear();
    // This repeats the duplicate resume that logs an 'E' line at normal levels, so an empty
    // capture shows that level -1 silences errors too.
    Resume(kApp);
    EXPECT_TRUE(capture_.Lines().empty());
    // A value that is not a number reads as 0.
    EXPECT_EQ(0, Dumpsys("set_loglevel", "two"));
    EXPECT_EQ(0, Utils::loglevel_.load());
}

TEST(ParseCmdTest, SplitsTriplesAndRefusesOtherCounts) {
    struct Case {
        std::string text;
        int result;
        size_t records;
        std::string left;
    };
    const Case cases[] = {
        {"set_predictor,NumOfTrainData1st,300", 0, 1, "300"},
        {"set_calibrator,DdrMode,0,set_calibrator,at,12.5", 0, 2, "12.5"},
        {"", 0, 0, ""},
        {"no comma at all", 0, 0, "no comma at all"},
        {",,", 0, 1, ""},
        {"a,b,c,d,e", -1, 0, "e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        ConfigParams out;
        // The text is consumed up to its last field: "a,b,300" leaves "300", ",," gives one record
        // of three empty fields, and text without commas stays whole; five fields fail with -1,
        // keep no record and leave "e".
        EXPECT_EQ(c.result, DURazozavid::ParseCmd(text, out));
        EXPECT_EQ(c.records, out.size());
        EXPECT_EQ(c.left, text);
    }
    std::string text = "set_calibrator,DdrMode,0";
    ConfigParams out;
    ASSERT_EQ(0, DURazozavid::ParseCmd(text, out));
    EXPECT_EQ("set_calibrator", out[0].cmd);
    EXPECT_EQ("DdrMode", out[0].param1);
    EXPECT_EQ("0", out[0].param2);
}

TEST_F(SchedulerTest, MalformedBatchIsLogged) {
    Resume(kApp);
    // The error line ends with the leftover field, "e" here.
    EXPECT_EQ(-1, Dumpsys("batch_update", "a,b,c,d,e"));
    EXPECT_TRUE(Logged('E', "[dumpsys] command size error e"));
}

TEST(WorkQueueTest, PollTimeoutAndDueItems) {
    // The fake clock starts at 5 s and moves only through Advance; UseRealClock at the end
    // restores it for later tests.
    platform::clock::UseFakeClock(5000000000LL);
    Mutex lock;
    int wakes = 0;
    WorkQueue queue([&] { ++wakes; }, &lock);
    const int64_t now = platform::clock::NowNs();
    EXPECT_EQ(-1, queue.PollTimeoutMs(now));

    std::vector<int> ran;
    const auto work = [&](int value, const std::string&) { ran.push_back(value); };
    queue.post({now + 1000000, 2, "", work});  // one millisecond ahead
    queue.post({now - 5, 1, "", work});        // already due
    queue.post({TimedWorkItem::kNoDeadline, 3, "", work});
    // Every post calls the wake callback, so three posts give three wakes.
    EXPECT_EQ(3, wakes);
    EXPECT_EQ(0, queue.PollTimeoutMs(now));
    // Only the item due at now-5 runs; the others stay queued.
    queue.process();
    EXPECT_EQ(std::vector<int>({1}), ran);
    // Item 2 is 1,000,000 ns ahead, so the timeout is at most 1 ms; at now+1.5 ms it is overdue,
    // giving 0.
    EXPECT_LE(queue.PollTimeoutMs(now), 1);
    EXPECT_EQ(0, queue.PollTimeoutMs(now + 1500000));
    // After 1 ms the clock equals item 2's deadline, which already counts as due.
    platform::clock::Advance(1000000);
    queue.process();
    EXPECT_EQ(std::vector<int>({1, 2}), ran);
    // The item without a deadline is never run by process, and alone it yields the -1 endless
    // wait.
    EXPECT_EQ(-1, queue.PollTimeoutMs(now)) << "an item without deadline waits for a wake";
    platform::clock::UseRealClock();
}

}  // namespace
}  // namespace durazozavid
}  // namespace android
