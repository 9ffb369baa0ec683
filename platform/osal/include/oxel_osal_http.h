// HTTP downloads (GET), for http:// and https:// URLs only; redirections are not followed.
#pragma once

#include "oxel_osal_types.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Limits of one download.
#define OXEL_OSAL_HTTP_CONNECT_TIMEOUT_MS 10000
#define OXEL_OSAL_HTTP_TOTAL_TIMEOUT_MS 30000
#define OXEL_OSAL_HTTP_MAX_BODY_BYTES (1024 * 1024)

// Sends a GET of url. Returns 0 when an answer came, whatever its status: *status receives
// the HTTP status, *buffer a new zero-terminated buffer with the body (one zero byte for an
// empty body; the caller releases it with oxel_osal_mem_free) and *size the body's length.
// Otherwise *buffer is null and *size 0, and the result is OXEL_OSAL_ERROR_NO_ANSWER (no
// connection, time-out, a broken answer or a body above the cap),
// OXEL_OSAL_ERROR_BAD_ARGUMENT or OXEL_OSAL_ERROR_NO_MEMORY.
uint32_t oxel_osal_http_download_file_full_with_http_response(const char* url, uint32_t* size,
                                                              char** buffer, uint64_t* status);

#ifdef __cplusplus
}
#endif
