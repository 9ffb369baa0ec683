// Mutexes: plain, not recursive; a thread never locks one it already holds.
#pragma once

#include "oxel_osal_types.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct oxel_osal_mutex oxel_osal_mutex;

// *mutex receives a new unlocked mutex. OXEL_OSAL_ERROR_BAD_ARGUMENT for null,
// OXEL_OSAL_ERROR_NO_MEMORY when it cannot be made.
uint32_t oxel_osal_mutex_create(oxel_osal_mutex** mutex);
// The mutex must be unlocked and unused.
uint32_t oxel_osal_mutex_destroy(oxel_osal_mutex* mutex);
uint32_t oxel_osal_mutex_lock(oxel_osal_mutex* mutex);
// As oxel_osal_mutex_lock, waiting at most timeout_ms milliseconds: OXEL_OSAL_ERROR_TIMEOUT
// when the mutex stayed held that long.
uint32_t oxel_osal_mutex_lock_within(oxel_osal_mutex* mutex, int32_t timeout_ms);
uint32_t oxel_osal_mutex_unlock(oxel_osal_mutex* mutex);

#ifdef __cplusplus
}
#endif
