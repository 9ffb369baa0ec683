// Logging of the MirrorLink libraries, onto the platform log.
//
// Levels: 1 error, 2 warning, 3 information, 4 detail, 6 function entry and exit (5 and
// anything above 6 count as detail). A message whose level the platform log filters out is
// not formatted. The source line is accepted for the callers' convention and not printed, so
// a line reads "<letter> <tag>: <text>" like every other platform log line.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OXEL_LOG_ERROR 1
#define OXEL_LOG_WARNING 2
#define OXEL_LOG_INFO 3
#define OXEL_LOG_DETAIL 4
#define OXEL_LOG_ENTRY_EXIT 6

// reserved: always null.
void oxel_print_log(uint32_t level, void* reserved, uint32_t line, const char* tag,
                    const char* format, ...) __attribute__((format(printf, 5, 6)));

#ifdef __cplusplus
}
#endif
