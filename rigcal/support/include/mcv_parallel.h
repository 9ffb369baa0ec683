// Worker-thread task pool of the image support library.
//
// A pool runs queued calls fn(arg) on a fixed set of worker threads, in the
// order they were queued, and keeps at most 32 tasks outstanding: a task
// counts from mcvAddTask until its completion has been taken by mcvWaitTask.
// One thread at a time waits on a pool (the one that queued the tasks); it
// may wait for its ids in any order. The pool knows nothing about images.
#pragma once

#include <vendor_export.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct McvParallelEngine McvParallelEngine;
typedef void (*McvTaskFn)(void* arg);

// Starts min(threads, configured CPUs capped at 16) workers, or as many as
// CPUs are online (at most 16) when threads is 0. The pool's structures come
// from `mem` (an MMem handle, null for the process heap). Null on failure,
// with nothing left running or allocated.
VENDOR_EXPORT McvParallelEngine* mcvParallelInit(void* mem, unsigned threads);

// Queues fn(arg). Returns the task id (0 to 0x7ffffffe, then 0 again), -1 for
// a null pool, or -4 when 32 tasks are already outstanding. `arg` must stay
// valid until the task has been waited for.
VENDOR_EXPORT int mcvAddTask(McvParallelEngine* engine, McvTaskFn fn, void* arg);

// Blocks until fn(arg) of task `id` has returned and takes its completion.
// 0 on success; -1 for a null pool, or at once for an id that is not
// outstanding (never issued, or already waited for).
VENDOR_EXPORT int mcvWaitTask(McvParallelEngine* engine, int id);

// Stops the workers and frees the pool. Tasks not yet started are dropped, so
// wait for your tasks first. 0, -1 for a null pool, -3 when the pool is
// already stopping.
VENDOR_EXPORT int mcvParallelUninit(McvParallelEngine* engine);

// Number of workers (engine must not be null).
VENDOR_EXPORT int mcvParallelEngineCores(McvParallelEngine* engine);

// Brings offline CPUs online (through their sysfs "online" switches) and,
// later, puts every CPU back into the state read by mcvTryFireCpu. Calls on
// one pool must not overlap.
VENDOR_EXPORT void mcvTryFireCpu(McvParallelEngine* engine);
VENDOR_EXPORT void mcvTryRestoreCpu(McvParallelEngine* engine);

// MMemAlloc / MMemFree for a non-null handle, malloc / free for null.
VENDOR_EXPORT void* mcvMemAlloc(void* mem, int size);
VENDOR_EXPORT void mcvMemFree(void* mem, void* ptr);

#ifdef __cplusplus
}
#endif
