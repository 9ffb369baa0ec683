// Timers: a framework runs one thread on which the callbacks of its timers run, one at a
// time. A callback runs with no lock of this layer held, so it may stop, start or free its
// own timer and others of its framework. Deadlines follow the platform's monotonic clock.
//
// A framework cannot be uninitialised from one of its own callbacks, and a caller that
// shares a lock with the callbacks must not hold it while it uninitialises the framework
// (uninit waits for a running callback to return). Stopping or freeing a timer never waits.
#pragma once

#include "oxel_osal_types.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct oxel_osal_timer_framework oxel_osal_timer_framework;
typedef struct oxel_osal_timer oxel_osal_timer;
typedef void (*oxel_osal_timer_callback)(void* user);

// tick_ms is the framework's resolution: deadlines are rounded up to a multiple of it
// (0 or 1: exact to the millisecond).
uint32_t oxel_osal_timer_framework_init(uint32_t tick_ms, oxel_osal_timer_framework** framework);
// Frees the framework and every timer still in it, after its thread has ended.
// OXEL_OSAL_ERROR_FAILURE when called from one of its callbacks.
uint32_t oxel_osal_timer_framework_uninit(oxel_osal_timer_framework* framework);

// Makes a stopped timer. repeat non-zero: after each expiry it re-arms itself with
// period_ms; 0: it expires once per start. first_ms is kept as the default period of
// oxel_osal_timer_start. name is copied (for logs).
uint32_t oxel_osal_timer_create(oxel_osal_timer_framework* framework, const char* name,
                                uint32_t repeat, uint32_t first_ms, uint32_t period_ms,
                                oxel_osal_timer_callback callback, void* user,
                                oxel_osal_timer** timer);
// Arms the timer to call callback(user) period_ms from now (0: first_ms of create),
// replacing any earlier arming.
uint32_t oxel_osal_timer_start(oxel_osal_timer_framework* framework, oxel_osal_timer* timer,
                               uint32_t period_ms);
// Disarms the timer; a callback already running goes on.
uint32_t oxel_osal_timer_stop(oxel_osal_timer_framework* framework, oxel_osal_timer* timer);
// Disarms and releases the timer; the handle is invalid afterwards (a callback already
// running goes on, and its calls on the handle fail).
uint32_t oxel_osal_timer_free(oxel_osal_timer_framework* framework, oxel_osal_timer* timer);

#ifdef __cplusplus
}
#endif
