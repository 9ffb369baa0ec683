// Events: each set is kept until one wait takes it, so one set releases exactly one wait and
// no set is lost, whether it comes before or during the wait.
#pragma once

#include "oxel_osal_types.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct oxel_osal_event oxel_osal_event;

// *event receives a new cleared event.
uint32_t oxel_osal_event_create(oxel_osal_event** event);
// No thread may still wait on it.
uint32_t oxel_osal_event_destroy(oxel_osal_event* event);
// Sets the event once; flag is 1 by convention.
uint32_t oxel_osal_event_set_with_flag(oxel_osal_event* event, uint32_t flag);
// Waits until the event is set, at most timeout_ms milliseconds (OXEL_OSAL_WAIT_FOREVER: no
// limit). clear non-zero takes the set it waited for (the usual form, 1); 0 leaves it for the
// next wait. Returns 0, OXEL_OSAL_ERROR_TIMEOUT, or OXEL_OSAL_ERROR_CANCELLED when the calling
// thread is cancelled (oxel_osal_thread_cancel) before or while it waits.
uint32_t oxel_osal_event_waitset_with_flag(oxel_osal_event* event, int32_t timeout_ms,
                                           uint32_t clear);
// Drops every set not yet taken.
uint32_t oxel_osal_event_clear(oxel_osal_event* event);

#ifdef __cplusplus
}
#endif
