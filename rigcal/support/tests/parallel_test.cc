// Task pool: worker counts from injected CPU counts, the outstanding-task
// limit, waits in any order, id wrap, dropped tasks on quit, the CPU online
// switches under a temporary root, and a randomized queue-and-wait soak
// (also run under ThreadSanitizer).
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "mcv_parallel.h"
#include "mmem.h"
#include "parallel_engine.h"
#include "test_root.h"

namespace {

using mcv_test::FakeCpuCounts;
using mcv_test::TempRoot;

// A gate tasks block on until the test opens it; the test can wait until a task is inside.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    // inside only counts up, so WaitUntilInside(n) returns once n tasks have ever reached the
    // gate.
    int inside = 0;
    // inside is counted and announced before the task blocks. One condition variable serves both
    // kinds of waiter, hence notify_all.
    void Wait() {
        std::unique_lock<std::mutex> l(m);
        ++inside;
        cv.notify_all();
        // The predicate also covers Open having run before this task arrived: the task then passes
        // straight through.
        cv.wait(l, [&] { return open; });
    }
    void WaitUntilInside(int tasks) {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return inside >= tasks; });
    }
    void Open() {
        std::lock_guard<std::mutex> l(m);
        open = true;
        cv.notify_all();
    }
};

// These adapters give the gate and the atomic counter the void(void*) task signature.
void WaitAtGate(void* g) {
    static_cast<Gate*>(g)->Wait();
}
void Count(void* c) {
    static_cast<std::atomic<int>*>(c)->fetch_add(1);
}

// quit is read under task_mutex, so polling it from the test is synchronised with other holders of
// that mutex.
int LockedQuit(McvParallelEngine* e) {
    pthread_mutex_lock(&e->task_mutex);
    int q = e->quit;
    pthread_mutex_unlock(&e->task_mutex);
    return q;
}

// configured and online are the faked CPU counts, asked is the count passed to init, and expected
// is what mcvParallelEngineCores must report.
struct WorkerCountCase {
    int configured, online;
    unsigned asked;
    int expected;
};

TEST(ParallelInit, WorkerCountFollowsCpuCounts) {
    const WorkerCountCase cases[] = {
        {8, 8, 4, 4},      // 8 configured CPUs: the 4 asked for
        {2, 2, 4, 2},      // 2 configured CPUs: 2
        {8, 6, 0, 6},      // 0 asks for one per online CPU
        {24, 20, 0, 16},   // ... at most 16
        {24, 24, 20, 16},  // configured CPUs count at most 16
        {8, 3, 4, 4},      // offline CPUs still count as configured
    };
    for (const auto& c : cases) {
        // The fake counts are scoped to one iteration and outlive init and uninit, so each engine
        // sees only its own case.
        FakeCpuCounts counts(c.configured, c.online);
        McvParallelEngine* e = mcvParallelInit(nullptr, c.asked);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(mcvParallelEngineCores(e), c.expected)
            << c.configured << " configured, " << c.online << " online, " << c.asked << " asked";
        EXPECT_EQ(mcvParallelUninit(e), 0);
    }
}

// Every entry point reports -1 for a null engine.
TEST(ParallelNull, NullEngine) {
    EXPECT_EQ(mcvAddTask(nullptr, Count, nullptr), -1);
    EXPECT_EQ(mcvWaitTask(nullptr, 0), -1);
    EXPECT_EQ(mcvParallelUninit(nullptr), -1);
}

class Pool : public ::testing::Test {
  protected:
    // 8 configured and 8 online CPUs let any request up to 8 be used as given, per the first
    // worker-count case.
    void Start(int workers) {
        counts_ = std::make_unique<FakeCpuCounts>(8, 8);
        engine_ = mcvParallelInit(nullptr, static_cast<unsigned>(workers));
        ASSERT_NE(engine_, nullptr);
    }
    void TearDown() override {
        // If Start failed there is no engine to stop.
        if (engine_ != nullptr) {
            EXPECT_EQ(mcvParallelUninit(engine_), 0);
        }
    }
    // The counts are held as a member so the faked values stay in place until TearDown
    // uninitialises the engine.
    std::unique_ptr<FakeCpuCounts> counts_;
    McvParallelEngine* engine_ = nullptr;
};

TEST_F(Pool, ThirtyThirdOutstandingTaskIsRefused) {
    // With 2 workers, two tasks are blocked at the gate and 30 are queued, yet all 32 count as
    // outstanding.
    Start(2);
    Gate gate;
    std::vector<int> ids;
    for (int i = 0; i < 32; ++i) {
        int id = mcvAddTask(engine_, WaitAtGate, &gate);
        // Ids start at 0 and rise by one per accepted task.
        ASSERT_EQ(id, i);
        ids.push_back(id);
    }
    EXPECT_EQ(mcvAddTask(engine_, WaitAtGate, &gate), -4);
    gate.Open();
    for (int id : ids) EXPECT_EQ(mcvWaitTask(engine_, id), 0);
    // The refused call used no id, so the next one is 32.
    EXPECT_EQ(mcvAddTask(engine_, WaitAtGate, &gate), 32);
    EXPECT_EQ(mcvWaitTask(engine_, 32), 0);
}

// Finished but uncollected tasks hold completion slots: counting only queued
// tasks would let a 33rd task overflow the completion ring and lose an id,
// whose wait would then never return.
TEST_F(Pool, UncollectedCompletionsCountAgainstTheLimit) {
    Start(4);
    std::atomic<int> done{0};
    for (int i = 0; i < 32; ++i) ASSERT_GE(mcvAddTask(engine_, Count, &done), 0);
    while (done.load() < 32) std::this_thread::yield();
    EXPECT_EQ(mcvAddTask(engine_, Count, &done), -4) << "the task ring itself is empty here";
    // Collecting one id frees exactly one slot.
    EXPECT_EQ(mcvWaitTask(engine_, 5), 0);
    int id = mcvAddTask(engine_, Count, &done);
    EXPECT_EQ(id, 32);
    for (int i = 0; i < 32; ++i) {
        if (i != 5) {
            EXPECT_EQ(mcvWaitTask(engine_, i), 0);
        }
    }
    EXPECT_EQ(mcvWaitTask(engine_, 32), 0);
    // completion_count is read under its mutex; zero means every finished task was collected.
    pthread_mutex_lock(&engine_->completion_mutex);
    EXPECT_EQ(engine_->completion_count, 0);
    pthread_mutex_unlock(&engine_->completion_mutex);
}

// Tasks 7..0 finish in reverse order while the caller waits for 0..7.
struct Relay {
    std::mutex m;
    std::condition_variable cv;
    int turn = 7;
};
struct RelayTask {
    Relay* relay;
    int index;
};
// Each task blocks until the turn reaches its index, then passes the turn down. The finishing
// order is therefore 7, 6, ..., 0.
void RunInTurn(void* p) {
    auto* t = static_cast<RelayTask*>(p);
    std::unique_lock<std::mutex> l(t->relay->m);
    t->relay->cv.wait(l, [&] { return t->relay->turn == t->index; });
    --t->relay->turn;
    t->relay->cv.notify_all();
}

TEST_F(Pool, WaitsInOrderForTasksFinishingInReverse) {
    // Eight workers are needed: with fewer, the low-numbered tasks would hold every worker waiting
    // for task 7, which could then never run.
    Start(8);
    Relay relay;
    RelayTask tasks[8];
    for (int i = 0; i < 8; ++i) {
        tasks[i] = {&relay, i};
        ASSERT_EQ(mcvAddTask(engine_, RunInTurn, &tasks[i]), i);
    }
    for (int i = 0; i < 8; ++i) EXPECT_EQ(mcvWaitTask(engine_, i), 0);
    // Eight decrements from 7 leave -1.
    EXPECT_EQ(relay.turn, -1);
    pthread_mutex_lock(&engine_->completion_mutex);
    EXPECT_EQ(engine_->completion_count, 0);
    pthread_mutex_unlock(&engine_->completion_mutex);
}

TEST_F(Pool, UnknownOrCollectedIdDoesNotHang) {
    Start(1);
    std::atomic<int> done{0};
    // Unknown, already collected and negative ids all return -1 instead of blocking.
    EXPECT_EQ(mcvWaitTask(engine_, 0), -1) << "never issued";
    int id = mcvAddTask(engine_, Count, &done);
    EXPECT_EQ(mcvWaitTask(engine_, id), 0);
    EXPECT_EQ(mcvWaitTask(engine_, id), -1) << "already collected";
    EXPECT_EQ(mcvWaitTask(engine_, -4), -1);
}

TEST_F(Pool, IdWrapsAfterLargest) {
    Start(1);
    std::atomic<int> done{0};
    // next_id is set directly under task_mutex to reach the top of the id range without issuing
    // two billion tasks.
    pthread_mutex_lock(&engine_->task_mutex);
    engine_->next_id = 0x7ffffffe;
    pthread_mutex_unlock(&engine_->task_mutex);
    EXPECT_EQ(mcvAddTask(engine_, Count, &done), 0x7ffffffe);
    // After 0x7ffffffe the next id is 0, so 0x7fffffff is never handed out.
    EXPECT_EQ(mcvAddTask(engine_, Count, &done), 0);
    EXPECT_EQ(mcvAddTask(engine_, Count, &done), 1);
    // Waiting out of issue order across the wrap must still find each task.
    EXPECT_EQ(mcvWaitTask(engine_, 1), 0);
    EXPECT_EQ(mcvWaitTask(engine_, 0x7ffffffe), 0);
    EXPECT_EQ(mcvWaitTask(engine_, 0), 0);
    EXPECT_EQ(done.load(), 3);
}

TEST(ParallelQuit, QueuedTasksAreDroppedAndSecondStopIsRefused) {
    FakeCpuCounts counts(8, 8);
    // With one worker, the gate task holds it while the two Count tasks stay queued.
    McvParallelEngine* e = mcvParallelInit(nullptr, 1);
    ASSERT_NE(e, nullptr);
    Gate gate;
    std::atomic<int> ran{0};
    ASSERT_GE(mcvAddTask(e, WaitAtGate, &gate), 0);
    ASSERT_GE(mcvAddTask(e, Count, &ran), 0);
    ASSERT_GE(mcvAddTask(e, Count, &ran), 0);
    // The one worker must hold the gate task before the stop: a stop that came first would
    // drop all three tasks and free the engine while this thread still polls it.
    gate.WaitUntilInside(1);
    // stopped starts non-zero, so an uninit that never ran or failed shows up in the check.
    int stopped = 1;
    // Uninit runs on its own thread because it cannot return while the worker is stuck at the
    // gate.
    std::thread stopper([&] { stopped = mcvParallelUninit(e); });
    while (!LockedQuit(e)) std::this_thread::yield();
    EXPECT_EQ(mcvParallelUninit(e), -3) << "the engine is already stopping";
    // Opening the gate lets the worker finish, so the stopper's uninit can return.
    gate.Open();
    stopper.join();
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(ran.load(), 0) << "tasks nobody had taken are dropped";
}

TEST(ParallelHeap, EngineInCallersBlockHeapIsAlignedAndReleased) {
    FakeCpuCounts counts(4, 4);
    std::vector<uint8_t> storage(16 * 1024 + 8);
    // The manager is placed 2 bytes into the buffer, so its base is misaligned; the engine placed
    // in it must still suit pthread_mutex_t.
    void* heap = MMemMgrCreate(storage.data() + 2, 16 * 1024);
    ASSERT_NE(heap, nullptr);
    // The largest allocatable block before init is the baseline that uninit must restore.
    const int free_before = GetMaxAllocMemSize(heap);
    McvParallelEngine* e = mcvParallelInit(heap, 2);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(e) % alignof(pthread_mutex_t), 0u);
    EXPECT_LT(GetMaxAllocMemSize(heap), free_before);
    std::atomic<int> done{0};
    int id = mcvAddTask(e, Count, &done);
    EXPECT_EQ(mcvWaitTask(e, id), 0);
    EXPECT_EQ(mcvParallelUninit(e), 0);
    EXPECT_EQ(GetMaxAllocMemSize(heap), free_before);
}

TEST(ParallelHeap, TooSmallHeapFailsCleanly) {
    FakeCpuCounts counts(4, 4);
    alignas(8) uint8_t storage[256];
    void* heap = MMemMgrCreate(storage, sizeof(storage));
    // A 256-byte heap is too small for a 2-worker engine, and init fails with null.
    EXPECT_EQ(mcvParallelInit(heap, 2), nullptr);
    // The heap must be left as created: the buffer size less 16.
    EXPECT_EQ(GetMaxAllocMemSize(heap), static_cast<int>(sizeof(storage)) - 16);
}

// Many rounds of: queue a batch, wait for its ids in a random order.
struct Slot {
    std::atomic<int> runs{0};
};
void Bump(void* p) {
    static_cast<Slot*>(p)->runs.fetch_add(1);
}

TEST(ParallelSoak, RandomOrderQueueAndWait) {
    FakeCpuCounts counts(8, 8);
    McvParallelEngine* e = mcvParallelInit(nullptr, 4);
    ASSERT_NE(e, nullptr);
    // A fixed seed makes the sizes and wait orders repeat on every run.
    std::mt19937 rng(42);
    Slot slots[32];
    for (int round = 0; round < 10000; ++round) {
        // Each batch holds 1 to 32 tasks, never more than the outstanding limit.
        int n = 1 + static_cast<int>(rng() % 32);
        std::vector<int> ids;
        for (int i = 0; i < n; ++i) {
            // Resetting is safe because the previous round collected every task that used the
            // slot.
            slots[i].runs.store(0);
            int id = mcvAddTask(e, Bump, &slots[i]);
            ASSERT_GE(id, 0);
            ids.push_back(id);
        }
        std::shuffle(ids.begin(), ids.end(), rng);
        for (int id : ids) ASSERT_EQ(mcvWaitTask(e, id), 0);
        // Each task must have run exactly once.
        for (int i = 0; i < n; ++i) ASSERT_EQ(slots[i].runs.load(), 1);
    }
    EXPECT_EQ(mcvParallelUninit(e), 0);
}

TEST(ParallelCpu, FireAndRestoreUnderTheRoot) {
    TempRoot root;
    // CPUs 0-5 are online and 6-7 offline under the temporary root.
    for (int i = 0; i < 8; ++i) root.SetCpu(i, i < 6 ? "1" : "0");
    FakeCpuCounts counts(8, 6);
    McvParallelEngine* e = mcvParallelInit(nullptr, 4);
    ASSERT_NE(e, nullptr);
    // Firing switches on the offline CPUs and records that it did.
    mcvTryFireCpu(e);
    EXPECT_EQ(root.Cpu(6), "1");
    EXPECT_EQ(root.Cpu(7), "1");
    EXPECT_EQ(e->fired, 1);
    // Scribbling over the saved-online switches shows that restore rewrites every saved state, not
    // only the ones fire changed.
    for (int i = 0; i < 6; ++i) root.SetCpu(i, "x");  // restore must rewrite these
    mcvTryRestoreCpu(e);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(root.Cpu(i), "1") << i;
    EXPECT_EQ(root.Cpu(6), "0");
    EXPECT_EQ(root.Cpu(7), "0");
    EXPECT_EQ(e->fired, 0);
    root.SetCpu(7, "1");
    // After a restore, fired is 0, so a second restore leaves the manual "1" in place.
    mcvTryRestoreCpu(e);  // not fired: writes nothing
    EXPECT_EQ(root.Cpu(7), "1");
    EXPECT_EQ(mcvParallelUninit(e), 0);
}

TEST(ParallelCpu, UnreadableSwitchStopsFire) {
    TempRoot root;
    root.SetCpu(0, "1");
    root.SetCpu(2, "0");  // cpu1 has no switch
    FakeCpuCounts counts(3, 2);
    McvParallelEngine* e = mcvParallelInit(nullptr, 1);
    ASSERT_NE(e, nullptr);
    // The missing switch for cpu1 makes fire give up without writing cpu2 or setting fired.
    mcvTryFireCpu(e);
    EXPECT_EQ(root.Cpu(2), "0");
    EXPECT_EQ(e->fired, 0);
    mcvTryRestoreCpu(e);
    EXPECT_EQ(root.Cpu(0), "1");
    EXPECT_EQ(mcvParallelUninit(e), 0);
}

TEST(ParallelCpu, AllOnlineWritesNothing) {
    TempRoot root;
    root.SetCpu(0, "1");
    root.SetCpu(1, "1");
    FakeCpuCounts counts(2, 2);
    McvParallelEngine* e = mcvParallelInit(nullptr, 2);
    ASSERT_NE(e, nullptr);
    // With nothing offline, fire writes nothing and leaves fired at 0, but it still records each
    // CPU as online.
    mcvTryFireCpu(e);
    EXPECT_EQ(e->fired, 0);
    EXPECT_EQ(e->saved_online[0], 1);
    EXPECT_EQ(e->saved_online[1], 1);
    EXPECT_EQ(mcvParallelUninit(e), 0);
}

}  // namespace
