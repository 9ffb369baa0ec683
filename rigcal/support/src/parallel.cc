// Task pool: a fixed set of workers, a 32-slot task ring and a 32-slot
// completion ring. The task mutex and the completion mutex are never held
// together, and no lock is held while a task runs.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "aligned_mem.h"
#include "mmem.h"
#include "parallel_engine.h"

namespace {

// The largest id ever issued: mcvAddTask wraps to 0 once next_id passes this value, so next_id
// reaches at most INT_MAX and id + 1 cannot overflow.
constexpr int kMaxTaskId = 0x7ffffffe;

// Removes `id` from the outstanding ids; false when it is not among them.
bool TakeOutstanding(McvParallelEngine* e, int id) {
    for (int i = 0; i < e->outstanding_count; ++i) {
        if (e->outstanding_ids[i] == id) {
            // Removes by moving the last id into the freed slot, so the order of outstanding ids
            // is not kept; only the first match is removed.
            e->outstanding_ids[i] = e->outstanding_ids[--e->outstanding_count];
            return true;
        }
    }
    return false;
}

bool IsOutstanding(const McvParallelEngine* e, int id) {
    for (int i = 0; i < e->outstanding_count; ++i) {
        if (e->outstanding_ids[i] == id) return true;
    }
    return false;
}

void PostCompletion(McvParallelEngine* e, int id) {
    pthread_mutex_lock(&e->completion_mutex);
    // With all MCV_RING_SLOTS slots taken, the id is dropped instead of being queued.
    if (e->completion_count >= MCV_RING_SLOTS) {
        puts("Task lost");
    } else {
        // The tail slot wraps around the ring: head 30 with 5 entries writes slot (30 + 5) % 32 =
        // 3.
        e->completions[(e->completion_head + e->completion_count) % MCV_RING_SLOTS].id = id;
        ++e->completion_count;
    }
    pthread_mutex_unlock(&e->completion_mutex);
    // Every waiter rescans the ring, so waking them all cannot lose a wake-up.
    pthread_cond_broadcast(&e->completion_cond);
}

void* mcvParallelWorker(void* p) {
    McvParallelEngine* e = static_cast<McvWorkerArg*>(p)->engine;
    for (;;) {
        pthread_mutex_lock(&e->task_mutex);
        while (e->task_count == 0 && !e->quit) pthread_cond_wait(&e->task_cond, &e->task_mutex);
        // Quit wins over queued tasks: they are dropped.
        if (e->quit) {
            pthread_mutex_unlock(&e->task_mutex);
            return nullptr;
        }
        // The task is copied out under the lock, so mcvAddTask can reuse its ring slot once the
        // lock is released.
        McvTask task = e->tasks[e->task_head];
        e->task_head = (e->task_head + 1) % MCV_RING_SLOTS;
        --e->task_count;
        pthread_mutex_unlock(&e->task_mutex);

        // Runs with no lock held, so other workers and mcvAddTask can proceed while a task runs.
        task.fn(task.arg);
        PostCompletion(e, task.id);
    }
}

// Joins the started workers and releases everything the engine holds.
void Teardown(McvParallelEngine* e) {
    // Joins only the thread_count workers that were started, and only returns once each has seen
    // quit, so quit must be set and broadcast before this call.
    for (int i = 0; i < e->thread_count; ++i) pthread_join(e->threads[i], nullptr);
    void* mem = e->mem;
    mcv::AlignedFree(mem, e->threads);
    pthread_mutex_destroy(&e->task_mutex);
    pthread_mutex_destroy(&e->completion_mutex);
    pthread_cond_destroy(&e->task_cond);
    pthread_cond_destroy(&e->completion_cond);
    // Entries never filled stay null from the memset in mcvParallelInit.
    for (McvWorkerArg* w : e->workers) mcv::AlignedFree(mem, w);
    mcv::AlignedFree(mem, e);
}

void RequestQuit(McvParallelEngine* e) {
    // Setting quit under task_mutex means a worker cannot test quit and then sleep through the
    // broadcast.
    pthread_mutex_lock(&e->task_mutex);
    e->quit = 1;
    pthread_mutex_unlock(&e->task_mutex);
    pthread_cond_broadcast(&e->task_cond);
}

}  // namespace

extern "C" {

void* mcvMemAlloc(void* mem, int size) {
    // A null mem selects malloc and free, so mcvMemFree must be given the same mem as the
    // allocation.
    return mem != nullptr ? MMemAlloc(mem, size) : malloc(static_cast<size_t>(size));
}

void mcvMemFree(void* mem, void* ptr) {
    if (mem != nullptr) {
        MMemFree(mem, ptr);
    } else {
        free(ptr);
    }
}

McvParallelEngine* mcvParallelInit(void* mem, unsigned threads) {
    auto* e = static_cast<McvParallelEngine*>(mcv::AlignedAlloc(mem, sizeof(McvParallelEngine)));
    if (e == nullptr) return nullptr;
    // Zeroing starts ids at 0, clears quit and the counters, and leaves every workers entry null.
    memset(static_cast<void*>(e), 0, sizeof(*e));
    e->mem = mem;

    mcv::CpuCounts counts = mcv::ReadCpuCounts();
    e->core_count = counts.configured < MCV_MAX_CORES ? counts.configured : MCV_MAX_CORES;
    e->online_at_creation = counts.online;
    int online = counts.online < MCV_MAX_CORES ? counts.online : MCV_MAX_CORES;
    // Example: 8 configured and 6 online CPUs give 6 workers when threads is 0, 8 when threads is
    // 12, and 3 when threads is 3.
    int workers = threads == 0                                     ? online
                  : static_cast<unsigned>(e->core_count) < threads ? e->core_count
                                                                   : static_cast<int>(threads);
    // A pool without workers could never finish a task.
    if (workers < 1) workers = 1;

    pthread_mutex_init(&e->task_mutex, nullptr);
    pthread_mutex_init(&e->completion_mutex, nullptr);
    pthread_cond_init(&e->task_cond, nullptr);
    pthread_cond_init(&e->completion_cond, nullptr);

    e->threads = static_cast<pthread_t*>(
        mcv::AlignedAlloc(mem, static_cast<int>(sizeof(pthread_t)) * workers));
    if (e->threads == nullptr) {
        Teardown(e);
        return nullptr;
    }
    for (int i = 0; i < workers; ++i) {
        auto* arg = static_cast<McvWorkerArg*>(mcv::AlignedAlloc(mem, sizeof(McvWorkerArg)));
        if (arg == nullptr) break;
        arg->index = i;
        arg->engine = e;
        e->workers[i] = arg;
        // thread_count counts only threads that started, so a failed allocation or pthread_create
        // leaves it short of workers.
        if (pthread_create(&e->threads[i], nullptr, mcvParallelWorker, arg) != 0) break;
        ++e->thread_count;
    }
    if (e->thread_count != workers) {
        // Quit is set first so that Teardown can join the workers that did start.
        RequestQuit(e);
        Teardown(e);
        return nullptr;
    }
    return e;
}

int mcvAddTask(McvParallelEngine* e, McvTaskFn fn, void* arg) {
    if (e == nullptr) return -1;
    pthread_mutex_lock(&e->task_mutex);
    // Queued, running and uncollected tasks all hold a completion slot.
    if (e->task_count >= MCV_RING_SLOTS || e->outstanding_count >= MCV_RING_SLOTS) {
        pthread_mutex_unlock(&e->task_mutex);
        return -4;
    }
    int id = e->next_id;
    if (id <= kMaxTaskId) {
        e->next_id = id + 1;
    } else {
        id = 0;
        e->next_id = 1;
    }
    // The new task goes at the ring tail, head plus count modulo the ring size.
    e->tasks[(e->task_head + e->task_count) % MCV_RING_SLOTS] = McvTask{fn, arg, id};
    ++e->task_count;
    e->outstanding_ids[e->outstanding_count++] = id;
    pthread_mutex_unlock(&e->task_mutex);
    // Wakes all workers for a single task; those that find the ring empty go back to waiting.
    pthread_cond_broadcast(&e->task_cond);
    return id;
}

// Returns -1 for a null engine or for an id that is not outstanding, meaning never issued or
// already collected, and 0 once the task has finished. Each id can be collected only once.
int mcvWaitTask(McvParallelEngine* e, int id) {
    if (e == nullptr) return -1;
    pthread_mutex_lock(&e->task_mutex);
    bool known = IsOutstanding(e, id);
    pthread_mutex_unlock(&e->task_mutex);
    if (!known) return -1;

    pthread_mutex_lock(&e->completion_mutex);
    for (;;) {
        int c = e->completion_count;
        for (int i = 0; i < c; ++i) {
            int head = e->completion_head;
            McvTask entry = e->completions[head];
            // Scans exactly c entries, moving each non-matching one to the tail. Example: ids 5,
            // 7, 9 from head 0, waiting for 9: 5 goes to slot 3, 7 to slot 4, and 9 is found at
            // slot 2. Head is left at 3, with 5 and 7 remaining.
            e->completion_head = (head + 1) % MCV_RING_SLOTS;
            if (entry.id == id) {
                --e->completion_count;
                // The completion mutex is released before task_mutex is taken, so the two are
                // never held together.
                pthread_mutex_unlock(&e->completion_mutex);
                pthread_mutex_lock(&e->task_mutex);
                TakeOutstanding(e, id);
                pthread_mutex_unlock(&e->task_mutex);
                return 0;
            }
            // Not ours: rotate it behind the others.
            e->completions[(head + c) % MCV_RING_SLOTS] = entry;
        }
        pthread_cond_wait(&e->completion_cond, &e->completion_mutex);
    }
}

// Returns -3 if quit is already set. Otherwise workers drop any queued tasks and the engine is
// freed by Teardown, so e must not be used afterwards.
int mcvParallelUninit(McvParallelEngine* e) {
    if (e == nullptr) return -1;
    pthread_mutex_lock(&e->task_mutex);
    if (e->quit) {
        pthread_mutex_unlock(&e->task_mutex);
        return -3;
    }
    e->quit = 1;
    pthread_mutex_unlock(&e->task_mutex);
    pthread_cond_broadcast(&e->task_cond);
    Teardown(e);
    return 0;
}

int mcvParallelEngineCores(McvParallelEngine* e) {
    // The number of worker threads started.
    return e->thread_count;
}

}  // extern "C"
