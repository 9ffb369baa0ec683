// Internal layout of the task pool, shared by the pool, its CPU control and
// the tests.
#pragma once

#include <pthread.h>

#include <string>

#include "mcv_parallel.h"

enum { MCV_RING_SLOTS = 32, MCV_MAX_CORES = 16 };

typedef struct McvTask {
    McvTaskFn fn;
    void* arg;
    int id;
} McvTask;

typedef struct McvWorkerArg {
    int index;
    McvParallelEngine* engine;
} McvWorkerArg;

struct McvParallelEngine {
    pthread_mutex_t task_mutex;        // task ring, its head and count, quit, outstanding ids
    pthread_mutex_t completion_mutex;  // completion ring, its head and count
    pthread_cond_t task_cond;          // tasks were queued, or quit was set
    pthread_cond_t completion_cond;    // a completion was posted
    McvTask tasks[MCV_RING_SLOTS];
    int task_head;
    int task_count;
    McvTask completions[MCV_RING_SLOTS];  // only id is used
    int completion_head;
    int completion_count;
    int quit;
    pthread_t* threads;
    int thread_count;
    McvWorkerArg* workers[MCV_MAX_CORES];
    void* mem;
    int online_at_creation;
    int core_count;
    int fired;
    int saved_online[MCV_MAX_CORES];
    int next_id;
    // Ids issued and not yet collected by mcvWaitTask (queued, running or
    // completed): at most MCV_RING_SLOTS, so no completion is ever lost.
    int outstanding_ids[MCV_RING_SLOTS];
    int outstanding_count;
};

namespace mcv {

// Where the pool learns the CPU counts; tests inject their own.
struct CpuCounts {
    int configured;
    int online;
};
using CpuCountSource = CpuCounts (*)();
// Installs `source` (null: sysconf) and returns the previous one.
CpuCountSource SetCpuCountSource(CpuCountSource source);
CpuCounts ReadCpuCounts();

// The sysfs online switch of CPU `cpu`, resolved under the system root.
std::string CpuOnlinePath(int cpu);

}  // namespace mcv
