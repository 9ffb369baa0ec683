/*
 * Tests the event, thread and mutex calls of the OS-abstraction layer across real threads. When a
 * test must act while another thread is blocked, it checks that thread's kernel state through the
 * procfs helpers rather than sleeping for a guessed time. Several waits are given limits so that a
 * fault fails the test instead of hanging it.
 */
#include <gtest/gtest.h>
#include <sys/syscall.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "osal_testing/thread_sleep.h"
#include "oxel_osal_event.h"
#include "oxel_osal_mutex.h"
#include "oxel_osal_thread.h"
#include "platform/wait_until.h"

namespace {

// Owns one event for the scope of a test, and reports a failed creation as a test failure rather
// than an abort.
class Event {
  public:
    Event() { EXPECT_EQ(oxel_osal_event_create(&event_), 0u); }
    ~Event() { oxel_osal_event_destroy(event_); }
    oxel_osal_event* get() const { return event_; }

  private:
    oxel_osal_event* event_ = nullptr;
};

TEST(OsalEvent, SetsAreKeptUntilTakenAndClearDropsThem) {
    Event event;
    // An unset event waited on with a timeout of 0 times out at once.
    EXPECT_EQ(oxel_osal_event_waitset_with_flag(event.get(), 0, 1), OXEL_OSAL_ERROR_TIMEOUT);
    oxel_osal_event_set_with_flag(event.get(), 1);
    oxel_osal_event_set_with_flag(event.get(), 1);
    // Both sets are kept: a flag of 0 looks without taking, then two waits with no limit (-1) each
    // take one, and a third wait times out after 10 ms.
    EXPECT_EQ(oxel_osal_event_waitset_with_flag(event.get(), 0, 0), 0u);  // peek
    EXPECT_EQ(oxel_osal_event_waitset_with_flag(event.get(), -1, 1), 0u);
    EXPECT_EQ(oxel_osal_event_waitset_with_flag(event.get(), -1, 1), 0u);
    EXPECT_EQ(oxel_osal_event_waitset_with_flag(event.get(), 10, 1), OXEL_OSAL_ERROR_TIMEOUT);
    oxel_osal_event_set_with_flag(event.get(), 1);
    // Clear drops the set left pending, so the next look finds none.
    oxel_osal_event_clear(event.get());
    EXPECT_EQ(oxel_osal_event_waitset_with_flag(event.get(), 0, 1), OXEL_OSAL_ERROR_TIMEOUT);
}

// One job is shared by every thread of the test: each thread makes `waits` sets or takes, and
// `taken` counts the sets taken by all threads.
struct Counting {
    oxel_osal_event* event;
    int waits;
    std::atomic<int>* taken;
};

void* TakeSets(void* raw) {
    auto* job = static_cast<Counting*>(raw);
    for (int i = 0; i < job->waits; ++i) {
        // A failing wait ends this thread's loop early, which leaves `taken` short and fails the
        // count.
        if (oxel_osal_event_waitset_with_flag(job->event, -1, 1) != 0) break;
        job->taken->fetch_add(1);
    }
    return nullptr;
}

void* SetMany(void* raw) {
    auto* job = static_cast<Counting*>(raw);
    for (int i = 0; i < job->waits; ++i) oxel_osal_event_set_with_flag(job->event, 1);
    return nullptr;
}

TEST(OsalEvent, EverySetReleasesExactlyOneWaitAcrossThreads) {
    Event event;
    std::atomic<int> taken{0};
    const int kThreads = 4, kEach = 500;
    Counting job{event.get(), kEach, &taken};
    // The first kThreads handles are takers and the rest are setters, all sharing one job.
    std::vector<uint64_t> threads(2 * kThreads);
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_EQ(oxel_osal_thread_create(&threads[i], TakeSets, &job, 0), 0u);
        ASSERT_EQ(oxel_osal_thread_create(&threads[kThreads + i], SetMany, &job, 0), 0u);
    }
    for (uint64_t thread : threads) EXPECT_EQ(oxel_osal_thread_join(thread, nullptr), 0u);
    // The 4 takers of 500 each must take all 2000 sets made by the 4 setters. A lost set would
    // leave a taker blocked and the join waiting.
    EXPECT_EQ(taken.load(), kThreads * kEach);
    // Nothing is left pending, so every set was taken exactly once.
    EXPECT_EQ(oxel_osal_event_waitset_with_flag(event.get(), 0, 1), OXEL_OSAL_ERROR_TIMEOUT);
}

struct Blocked {
    oxel_osal_event* never;
    std::atomic<pid_t> tid{0};
    std::atomic<uint32_t> result{0};
    std::atomic<bool> woken{false};
};

void* WaitForever(void* raw) {
    auto* job = static_cast<Blocked*>(raw);
    // The tid is published first so that the test can find this thread in procfs.
    job->tid = osal::testing::CurrentTid();
    // Only the test's fallback sets this event, so a cancelled wait is the expected way out.
    job->result = oxel_osal_event_waitset_with_flag(job->never, -1, 1);
    job->woken = true;
    // Cancelled threads stay cancelled: the next wait fails at once too.
    if (oxel_osal_event_waitset_with_flag(job->never, -1, 1) != OXEL_OSAL_ERROR_CANCELLED) {
        // Clearing the result makes the test fail if the second wait did not fail as cancelled.
        job->result = 0;
    }
    // The value 42 reaches the joiner through oxel_osal_thread_exit rather than through a return.
    oxel_osal_thread_exit(reinterpret_cast<void*>(42));
}

TEST(OsalThread, CancelEndsAWaitAndExitHandsItsValueToJoin) {
    Event never;
    Blocked job{never.get()};
    uint64_t thread = 0;
    ASSERT_EQ(oxel_osal_thread_create(&thread, WaitForever, &job, 0), 0u);
    // Cancelled only once the thread sleeps in its wait: a cancel that came first would be
    // seen before the wait and prove nothing about waking it.
    ASSERT_TRUE(platform::WaitUntil([&] { return job.tid.load() != 0; }, std::chrono::seconds(10)));
    // The event wait is expected to sleep in futex, and the cancel is sent only after that.
    EXPECT_TRUE(osal::testing::WaitUntilAsleepIn(job.tid, {SYS_futex}));
    EXPECT_EQ(oxel_osal_thread_cancel(thread), 0u);
    // A cancel that did not wake the thread fails the test here rather than hanging the join.
    if (!platform::WaitUntil([&] { return job.woken.load(); }, std::chrono::seconds(10))) {
        ADD_FAILURE() << "the cancel did not end the blocked wait";
        oxel_osal_event_set_with_flag(never.get(), 1);  // lets the thread end, so it can be joined
    }
    void* value = nullptr;
    ASSERT_EQ(oxel_osal_thread_join(thread, &value), 0u);
    EXPECT_EQ(value, reinterpret_cast<void*>(42));
    EXPECT_EQ(job.result.load(), OXEL_OSAL_ERROR_CANCELLED);
    EXPECT_EQ(oxel_osal_thread_is_cancelled(), 0);  // the test's own thread is not
}

struct Shared {
    oxel_osal_mutex* mutex;
    int counter;
};

// Each thread adds 1000 under the mutex. Unsynchronised increments could lose updates and leave
// the total short.
void* AddUnderMutex(void* raw) {
    auto* shared = static_cast<Shared*>(raw);
    for (int i = 0; i < 1000; ++i) {
        oxel_osal_mutex_lock(shared->mutex);
        shared->counter++;
        oxel_osal_mutex_unlock(shared->mutex);
    }
    return nullptr;
}

TEST(OsalThread, ADetachedThreadReleasesItselfBeforeOrAfterItsEnd) {
    // One thread detaches itself while it runs; the other is detached after it has ended.
    static std::atomic<int> ran{0};
    // The state is static because the thread entries are lambdas without captures, which is what
    // lets them convert to plain function pointers.
    static std::atomic<uint64_t> own_handle{0};
    static std::atomic<pid_t> plain_tid{0};
    auto self_detaching = [](void*) -> void* {
        while (own_handle.load() == 0) std::this_thread::yield();
        // The handle is published only after create returns, so the thread spins until it sees its
        // own handle, then detaches itself while still running.
        EXPECT_EQ(oxel_osal_thread_detach(own_handle.load()), 0u);
        ran.fetch_add(1);
        return nullptr;
    };
    auto plain = [](void*) -> void* {
        plain_tid = osal::testing::CurrentTid();
        ran.fetch_add(1);
        return nullptr;
    };
    uint64_t handle = 0;
    ASSERT_EQ(oxel_osal_thread_create(&handle, self_detaching, nullptr, 0), 0u);
    own_handle = handle;
    uint64_t ended = 0;
    ASSERT_EQ(oxel_osal_thread_create(&ended, plain, nullptr, 0), 0u);
    // Both entries must have run before the second thread is checked for its exit.
    ASSERT_TRUE(platform::WaitUntil([] { return ran.load() >= 2; }, std::chrono::seconds(10)));
    // Detached only once the thread is gone, so that its end really came first.
    ASSERT_TRUE(osal::testing::WaitUntilExited(plain_tid));
    // By now `plain` has ended, so detach finds detach_state at 2 and frees the control itself.
    EXPECT_EQ(oxel_osal_thread_detach(ended), 0u);
    // Handle 0 maps to a null control and is rejected.
    EXPECT_EQ(oxel_osal_thread_detach(0), OXEL_OSAL_ERROR_BAD_ARGUMENT);
    // A control left behind by either thread would be reported by the leak checker at exit.
}

TEST(OsalMutex, SerialisesThreads) {
    Shared shared{nullptr, 0};
    ASSERT_EQ(oxel_osal_mutex_create(&shared.mutex), 0u);
    uint64_t threads[4];
    for (uint64_t& thread : threads) {
        ASSERT_EQ(oxel_osal_thread_create(&thread, AddUnderMutex, &shared, 0), 0u);
    }
    for (uint64_t thread : threads) oxel_osal_thread_join(thread, nullptr);
    // 4 threads of 1000 increments make 4000 only when no increment is lost.
    EXPECT_EQ(shared.counter, 4000);
    EXPECT_EQ(oxel_osal_mutex_destroy(shared.mutex), 0u);
    EXPECT_EQ(oxel_osal_mutex_create(nullptr), OXEL_OSAL_ERROR_BAD_ARGUMENT);
}

TEST(OsalMutex, LockWithinGivesUpOnAMutexHeldElsewhereAndTakesItOnceFree) {
    oxel_osal_mutex* mutex = nullptr;
    ASSERT_EQ(oxel_osal_mutex_create(&mutex), 0u);
    // The main thread holds the mutex, so the timed lock below, made on another thread, must give
    // up.
    ASSERT_EQ(oxel_osal_mutex_lock(mutex), 0u);
    // On other threads, bounded here: a lock that ignored its limit would wait for good.
    auto held_throughout = std::async(std::launch::async, [mutex] {
        // The limit here is 20 ms. The 10 s wait_for below only guards against a lock that never
        // returns.
        uint32_t rc = oxel_osal_mutex_lock_within(mutex, 20);
        if (rc == 0) oxel_osal_mutex_unlock(mutex);
        return rc;
    });
    if (held_throughout.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // The mutex is unlocked before failing so that the blocked locker can finish, and the
        // future's destructor, which waits for it, does not hang.
        oxel_osal_mutex_unlock(mutex);
        FAIL() << "a timed lock on a held mutex did not give up at its limit";
    }
    EXPECT_EQ(held_throughout.get(), OXEL_OSAL_ERROR_TIMEOUT);
    // Let go while a timed locker waits: it takes the mutex before its limit.
    std::atomic<bool> waiting{false};
    auto freed_meanwhile = std::async(std::launch::async, [mutex, &waiting] {
        waiting = true;
        uint32_t rc = oxel_osal_mutex_lock_within(mutex, 10000);
        if (rc == 0) oxel_osal_mutex_unlock(mutex);
        return rc;
    });
    ASSERT_TRUE(platform::WaitUntil([&] { return waiting.load(); }, std::chrono::seconds(10)));
    // The sleep only makes it likely that the locker is already waiting when the mutex is
    // released. A locker that starts later takes the mutex as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // into its wait, most runs
    EXPECT_EQ(oxel_osal_mutex_unlock(mutex), 0u);
    ASSERT_EQ(freed_meanwhile.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(freed_meanwhile.get(), 0u);
    // A limit of 0 on a free mutex takes it at once.
    EXPECT_EQ(oxel_osal_mutex_lock_within(mutex, 0), 0u);  // free: taken at once
    EXPECT_EQ(oxel_osal_mutex_unlock(mutex), 0u);
    EXPECT_EQ(oxel_osal_mutex_lock_within(nullptr, 0), OXEL_OSAL_ERROR_BAD_ARGUMENT);
    EXPECT_EQ(oxel_osal_mutex_destroy(mutex), 0u);
}

}  // namespace
