// Time of day. Follows the platform's wall clock, which tests can step.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Seconds since 1970.
uint64_t oxel_osal_get_current_time(void);

#ifdef __cplusplus
}
#endif
