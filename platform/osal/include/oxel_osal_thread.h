// Threads: plain POSIX threads with cooperative cancellation.
//
// oxel_osal_thread_cancel never stops a thread at an arbitrary point (where it might hold a
// lock). It marks the thread cancelled and wakes it from the blocking calls of this layer
// (event waits, socket receive and accept), which then fail with OXEL_OSAL_ERROR_CANCELLED
// (receive: -1 with errno ECANCELED) at once and on every later call. The thread sees the
// failure, cleans up and returns or calls oxel_osal_thread_exit. Every created thread must
// be joined once, which releases its handle.
#pragma once

#include "oxel_osal_types.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void* (*oxel_osal_thread_entry)(void* argument);

// Starts entry(argument) on a new thread; *handle receives its handle. flags: 0.
uint32_t oxel_osal_thread_create(uint64_t* handle, oxel_osal_thread_entry entry, void* argument,
                                 uint32_t flags);
// Asks the thread to end (see above); does not wait for it.
uint32_t oxel_osal_thread_cancel(uint64_t handle);
// Waits for the thread's end and releases the handle; *result (when not null) receives what
// entry returned or oxel_osal_thread_exit was given. A thread cannot join itself.
uint32_t oxel_osal_thread_join(uint64_t handle, void** result);
// Lets the thread end on its own: its handle is released when its entry returns, and it
// must not be joined afterwards. The thread itself may call it (a thread cannot join itself).
// A detached thread returns from its entry rather than calling oxel_osal_thread_exit.
uint32_t oxel_osal_thread_detach(uint64_t handle);
// Ends the calling thread (one made by oxel_osal_thread_create); does not return.
void oxel_osal_thread_exit(void* result) __attribute__((noreturn));
// Non-zero when the calling thread has been cancelled.
int oxel_osal_thread_is_cancelled(void);

#ifdef __cplusplus
}
#endif
