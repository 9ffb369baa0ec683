// Logging in the platform's style: priorities, __android_log_print and the ALOG macros.
//
// Each message becomes one line on stderr: "<level> <tag>: <text>", where <level> is one
// letter (V D I W E F) and one trailing newline of the text is dropped (a message
// formatted as "%s\n" still makes one line). A null tag prints as an empty tag.
//
// Messages below the minimum priority (ANDROID_LOG_VERBOSE unless set with
// __android_log_set_minimum_priority) are dropped before they are formatted. Fatal messages
// are never dropped. The test library's <log/log_capture.h> lets tests see the exact lines.
//
// Macros use LOG_TAG, which the source file defines before including this header.
// ALOGV is compiled out when LOG_NDEBUG is non-zero (the default when NDEBUG is defined).
#pragma once

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum android_LogPriority {
    ANDROID_LOG_UNKNOWN = 0,
    ANDROID_LOG_DEFAULT,
    ANDROID_LOG_VERBOSE,
    ANDROID_LOG_DEBUG,
    ANDROID_LOG_INFO,
    ANDROID_LOG_WARN,
    ANDROID_LOG_ERROR,
    ANDROID_LOG_FATAL,
    ANDROID_LOG_SILENT,
} android_LogPriority;

// Writes text. Returns the number of text bytes written, 0 when the priority is gated off.
int __android_log_write(int prio, const char* tag, const char* text);
// Formats with printf rules and writes. Same result as __android_log_write.
int __android_log_print(int prio, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap)
    __attribute__((format(printf, 3, 0)));
// Logs at fatal priority, then aborts the process. The text is fmt formatted; without fmt
// it is "Assertion failed: <cond>", or "Unspecified assertion failed" without cond either.
void __android_log_assert(const char* cond, const char* tag, const char* fmt, ...)
    __attribute__((noreturn, format(printf, 3, 4)));

// Sets the minimum priority that is written; returns the previous one.
int __android_log_set_minimum_priority(int priority);
int __android_log_get_minimum_priority(void);
// Non-zero when a message of prio would be written. default_prio is accepted for the
// platform's signature; the process-wide minimum priority decides.
int __android_log_is_loggable(int prio, const char* tag, int default_prio);

#ifdef __cplusplus
}
#endif

#ifndef LOG_TAG
#define LOG_TAG NULL
#endif

#ifndef LOG_NDEBUG
#ifdef NDEBUG
#define LOG_NDEBUG 1
#else
#define LOG_NDEBUG 0
#endif
#endif

#define __android_log_unlikely(x) __builtin_expect(!!(x), 0)

#define LOG_PRI(priority, tag, ...) __android_log_print(priority, tag, __VA_ARGS__)
#define ALOG(priority, tag, ...) LOG_PRI(ANDROID_##priority, tag, __VA_ARGS__)

#if LOG_NDEBUG
#define ALOGV(...)                                                          \
    do {                                                                    \
        if (0) {                                                            \
            __android_log_print(ANDROID_LOG_VERBOSE, LOG_TAG, __VA_ARGS__); \
        }                                                                   \
    } while (0)
#define ALOGV_IF(cond, ...)                                                 \
    do {                                                                    \
        if (0 && (cond)) {                                                  \
            __android_log_print(ANDROID_LOG_VERBOSE, LOG_TAG, __VA_ARGS__); \
        }                                                                   \
    } while (0)
#else
#define ALOGV(...) ((void)__android_log_print(ANDROID_LOG_VERBOSE, LOG_TAG, __VA_ARGS__))
#define ALOGV_IF(cond, ...) ((__android_log_unlikely(cond)) ? ((void)ALOGV(__VA_ARGS__)) : (void)0)
#endif

#define ALOGD(...) ((void)__android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, __VA_ARGS__))
#define ALOGI(...) ((void)__android_log_print(ANDROID_LOG_INFO, LOG_TAG, __VA_ARGS__))
#define ALOGW(...) ((void)__android_log_print(ANDROID_LOG_WARN, LOG_TAG, __VA_ARGS__))
#define ALOGE(...) ((void)__android_log_print(ANDROID_LOG_ERROR, LOG_TAG, __VA_ARGS__))
#define ALOGD_IF(cond, ...) ((__android_log_unlikely(cond)) ? ALOGD(__VA_ARGS__) : (void)0)
#define ALOGI_IF(cond, ...) ((__android_log_unlikely(cond)) ? ALOGI(__VA_ARGS__) : (void)0)
#define ALOGW_IF(cond, ...) ((__android_log_unlikely(cond)) ? ALOGW(__VA_ARGS__) : (void)0)
#define ALOGE_IF(cond, ...) ((__android_log_unlikely(cond)) ? ALOGE(__VA_ARGS__) : (void)0)

// Logs at fatal priority and aborts; the _IF forms only when cond holds, and then the text
// of cond is part of the message when no format is given.
// __alog_fmt_args(...) expands to the format and its arguments, or to NULL without any.
#define __alog_second(first, second, ...) second
#define __alog_rest(first, ...) __VA_OPT__(, ) __VA_ARGS__
#define __alog_fmt_args(...) \
    __alog_second(0 __VA_OPT__(, ) __VA_ARGS__, NULL, 0) __VA_OPT__(__alog_rest(__VA_ARGS__))
#define LOG_ALWAYS_FATAL(...) __android_log_assert(NULL, LOG_TAG, __alog_fmt_args(__VA_ARGS__))
#define LOG_ALWAYS_FATAL_IF(cond, ...)                                                \
    ((__android_log_unlikely(cond))                                                   \
         ? ((void)__android_log_assert(#cond, LOG_TAG, __alog_fmt_args(__VA_ARGS__))) \
         : (void)0)
#if LOG_NDEBUG
#define LOG_FATAL_IF(cond, ...) ((void)0)
#define LOG_FATAL(...) ((void)0)
#else
#define LOG_FATAL_IF(cond, ...) LOG_ALWAYS_FATAL_IF(cond, __VA_ARGS__)
#define LOG_FATAL(...) LOG_ALWAYS_FATAL(__VA_ARGS__)
#endif
#define ALOG_ASSERT(cond, ...) LOG_FATAL_IF(!(cond), __VA_ARGS__)
