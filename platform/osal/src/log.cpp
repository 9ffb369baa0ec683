/*
 * Sends the layer's log messages to the Android log, mapping each level to a log priority. A level
 * that is not listed logs as debug.
 */
#include <log/log.h>
#include <stdarg.h>

#include "oxel_osal_log.h"

namespace {

int Priority(uint32_t level) {
    switch (level) {
        case OXEL_LOG_ERROR:
            return ANDROID_LOG_ERROR;
        case OXEL_LOG_WARNING:
            return ANDROID_LOG_WARN;
        case OXEL_LOG_INFO:
            return ANDROID_LOG_INFO;
        case OXEL_LOG_ENTRY_EXIT:
            return ANDROID_LOG_VERBOSE;
        default:
            return ANDROID_LOG_DEBUG;
    }
}

}  // namespace

extern "C" void oxel_print_log(uint32_t level, void* /*reserved*/, uint32_t /*line*/,
                               const char* tag, const char* format, ...) {
    if (format == nullptr) return;
    int priority = Priority(level);
    // The priority is checked before any formatting, so a filtered message costs no formatting
    // work. The VERBOSE default lets every priority through unless a system setting raises the
    // threshold for tag.
    if (!__android_log_is_loggable(priority, tag, ANDROID_LOG_VERBOSE)) return;
    va_list args;
    va_start(args, format);
    __android_log_vprint(priority, tag, format, args);
    va_end(args);
}
