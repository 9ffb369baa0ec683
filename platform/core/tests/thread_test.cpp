/*
 * Checks android::Thread: name truncation, priority, starting and stopping, a failing readyToRun,
 * a thread waiting for itself, and cleanup once its owner lets go. Counter records the kernel
 * thread name and nice value from inside the new thread in readyToRun, then counts loops in
 * threadLoop until loops_ is reached. Tests start it with run, wait with join or
 * requestExitAndWait, and only then read the recorded fields.
 */
#include <utils/Thread.h>

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <string>

namespace {

using android::sp;
using android::status_t;
using android::Thread;

// Counts its loops and records what the OS thread looked like from inside.
class Counter : public Thread {
  public:
    explicit Counter(int loops, std::atomic<bool>* destroyed = nullptr)
        : loops_(loops), destroyed_(destroyed) {}
    ~Counter() override {
        if (destroyed_) destroyed_->store(true);
    }

    // Atomic because the test thread polls it while the worker increments it; the other fields are
    // read only after the thread has ended.
    std::atomic<int> count{0};
    std::string name;
    int nice_value = 0;
    status_t ready_status = android::OK;

  private:
    status_t readyToRun() override {
        char buf[32] = {};
        prctl(PR_GET_NAME, buf);
        name = buf;
        errno = 0;
        nice_value = getpriority(PRIO_PROCESS, 0);
        return ready_status;
    }
    // Returning false ends the thread: with loops_ = 3, counts 1 and 2 return true and 3 returns
    // false, so exactly three loops run; a negative loops_ never matches.
    bool threadLoop() override {
        // loops_ < 0 loops until an exit is requested.
        return ++count != loops_;
    }

    int loops_;
    std::atomic<bool>* destroyed_;
};

TEST(Thread, LongNamesAreCutTo15BytesAndTheThreadRuns) {
    sp<Counter> thread = new Counter(3);
    ASSERT_EQ(android::OK, thread->run("DURazozavidDaemon", android::PRIORITY_DEFAULT));
    EXPECT_EQ(android::OK, thread->join());
    // The kernel keeps at most 15 bytes of a thread name, so the 17-byte name keeps its first 15,
    // and ShortThreadName gives the same cut.
    EXPECT_EQ("DURazozavidDaem", thread->name);
    EXPECT_EQ(3, thread->count.load());
    EXPECT_FALSE(thread->isRunning());
    // Once the thread has ended, getTid reports -1.
    EXPECT_EQ(-1, thread->getTid());
    EXPECT_EQ("DURazozavidDaem", android::ShortThreadName("DURazozavidDaemon"));
    EXPECT_EQ("Observer", android::ShortThreadName("Observer"));
}

TEST(Thread, PriorityIsAppliedToTheNewThread) {
    sp<Counter> thread = new Counter(1);
    ASSERT_EQ(android::OK, thread->run("FlushThread", 10));
    thread->join();
    // The priority passed to run becomes the nice value seen inside the new thread.
    EXPECT_EQ(10, thread->nice_value);
}

// Root may set any priority, so the refusal is seen in a child switched to nobody.
TEST(Thread, RunsWhenItsPriorityCannotBeSet) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is dropped before the user because after setuid the process could no longer
        // change its group; each failing step exits with its own code from 10 to 14.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
        int before = getpriority(PRIO_PROCESS, 0);
        sp<Counter> thread = new Counter(5);
        if (thread->run("WorkThread", android::PRIORITY_HIGHEST) != android::OK) _exit(11);
        if (thread->join() != android::OK) _exit(12);
        if (thread->count.load() != 5) _exit(13);
        // A refused PRIORITY_HIGHEST must neither stop the thread nor change the nice value the
        // process had.
        if (thread->nice_value != before) _exit(14);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST(Thread, RequestExitAndWaitStopsALoopingThread) {
    sp<Counter> thread = new Counter(-1);
    ASSERT_EQ(android::OK, thread->run("Looping"));
    // run on a thread that is already running is refused with INVALID_OPERATION.
    EXPECT_EQ(android::INVALID_OPERATION, thread->run("Again"));
    while (thread->count.load() < 10) sched_yield();
    EXPECT_TRUE(thread->isRunning());
    EXPECT_EQ(android::OK, thread->requestExitAndWait());
    EXPECT_FALSE(thread->isRunning());
    EXPECT_EQ(-1, thread->getTid());
    int stopped_at = thread->count.load();
    // A thread still looping would count on while this one yields.
    for (int i = 0; i < 1000; ++i) sched_yield();
    EXPECT_EQ(stopped_at, thread->count.load());
    // A stopped thread may be started again.
    ASSERT_EQ(android::OK, thread->run("Looping"));
    while (thread->count.load() == stopped_at) sched_yield();
    EXPECT_EQ(android::OK, thread->requestExitAndWait());
}

TEST(Thread, AFailingReadyToRunEndsTheThreadWithItsStatus) {
    sp<Counter> thread = new Counter(-1);
    thread->ready_status = android::NO_INIT;
    ASSERT_EQ(android::OK, thread->run("NotReady"));
    EXPECT_EQ(android::NO_INIT, thread->join());
    // A non-OK status from readyToRun skips threadLoop entirely and becomes join's result.
    EXPECT_EQ(0, thread->count.load());
}

class SelfWaiter : public Thread {
  public:
    std::atomic<status_t> result{android::OK};

  private:
    bool threadLoop() override {
        // Called from the thread itself, requestExitAndWait cannot wait for its own end and
        // returns WOULD_BLOCK.
        result = requestExitAndWait();
        return false;
    }
};

TEST(Thread, WaitingForItselfWouldBlock) {
    sp<SelfWaiter> thread = new SelfWaiter;
    ASSERT_EQ(android::OK, thread->run("SelfWaiter"));
    thread->join();
    EXPECT_EQ(android::WOULD_BLOCK, thread->result.load());
}

TEST(Thread, AnOrphanedThreadEndsAndFreesItsObject) {
    std::atomic<bool> destroyed{false};
    android::wp<Counter> weak;
    {
        sp<Counter> thread = new Counter(-1, &destroyed);
        weak = thread;
        ASSERT_EQ(android::OK, thread->run("Orphan"));
    }
    // Between loops the thread holds only a weak reference: with the owner gone the
    // object is destroyed after the current threadLoop() and the thread ends.
    while (!destroyed.load()) sched_yield();
    // After destruction no strong reference can be taken, so promotion fails.
    EXPECT_EQ(nullptr, weak.promote());
}

}  // namespace
