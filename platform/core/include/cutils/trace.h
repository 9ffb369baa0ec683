// atrace: begin/end sections and counters for system tracing.
//
// Tracing is off unless switched on, and then only for the enabled tags. While a tag is
// off, atrace_begin, atrace_end and atrace_int cost one load and a test of a bit.
//
// Switching on, read once on first use (atrace_update_tags() reads again): the environment
// variable VENDOR_TRACE_TAGS (a tag mask, decimal or 0x hex), else the property
// "debug.atrace.tags.enableflags"; atrace_set_enabled_tags() sets the mask directly.
// ATRACE_TAG_ALWAYS is on whenever any tag is.
//
// Each event appends one line to RootPath("/sys/kernel/debug/tracing/trace_marker"):
// "B|<pid>|<name>" for a section begin, "E|<pid>" for its end and
// "C|<pid>|<name>|<value>" for a counter; async sections give "S|<pid>|<name>|<cookie>"
// and "F|<pid>|<name>|<cookie>". The test library's <platform/trace_capture.h> lets tests
// see these lines.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ATRACE_TAG_NEVER 0
#define ATRACE_TAG_ALWAYS (1ULL << 0)
#define ATRACE_TAG_GRAPHICS (1ULL << 1)
#define ATRACE_TAG_INPUT (1ULL << 2)
#define ATRACE_TAG_VIEW (1ULL << 3)
#define ATRACE_TAG_WEBVIEW (1ULL << 4)
#define ATRACE_TAG_WINDOW_MANAGER (1ULL << 5)
#define ATRACE_TAG_ACTIVITY_MANAGER (1ULL << 6)
#define ATRACE_TAG_SYNC_MANAGER (1ULL << 7)
#define ATRACE_TAG_AUDIO (1ULL << 8)
#define ATRACE_TAG_VIDEO (1ULL << 9)
#define ATRACE_TAG_CAMERA (1ULL << 10)
#define ATRACE_TAG_HAL (1ULL << 11)
#define ATRACE_TAG_APP (1ULL << 12)
#define ATRACE_TAG_RESOURCES (1ULL << 13)
#define ATRACE_TAG_DALVIK (1ULL << 14)
#define ATRACE_TAG_RS (1ULL << 15)
#define ATRACE_TAG_BIONIC (1ULL << 16)
#define ATRACE_TAG_POWER (1ULL << 17)
#define ATRACE_TAG_PACKAGE_MANAGER (1ULL << 18)
#define ATRACE_TAG_SYSTEM_SERVER (1ULL << 19)
#define ATRACE_TAG_DATABASE (1ULL << 20)
#define ATRACE_TAG_NETWORK (1ULL << 21)
#define ATRACE_TAG_ADB (1ULL << 22)
#define ATRACE_TAG_VIBRATOR (1ULL << 23)
#define ATRACE_TAG_AIDL (1ULL << 24)
#define ATRACE_TAG_NNAPI (1ULL << 25)
#define ATRACE_TAG_RRO (1ULL << 26)
#define ATRACE_TAG_LAST ATRACE_TAG_RRO

#ifndef ATRACE_TAG
#define ATRACE_TAG ATRACE_TAG_NEVER
#endif

// Enabled tag mask; valid once atrace_tags_ready is non-zero. Read through the functions.
extern uint64_t atrace_enabled_tags;
extern int atrace_tags_ready;

// Reads the switches (see above) and sets the mask.
void atrace_setup(void);
// Reads the switches again.
void atrace_update_tags(void);
// Sets the mask directly (0 switches tracing off).
void atrace_set_enabled_tags(uint64_t tags);
// Switches every tag on or off.
void atrace_set_tracing_enabled(int enabled);

void atrace_begin_body(const char* name);
void atrace_end_body(void);
void atrace_int64_body(const char* name, int64_t value);
void atrace_async_begin_body(const char* name, int32_t cookie);
void atrace_async_end_body(const char* name, int32_t cookie);

static inline uint64_t atrace_get_enabled_tags(void) {
    if (__builtin_expect(!__atomic_load_n(&atrace_tags_ready, __ATOMIC_ACQUIRE), 0)) {
        atrace_setup();
    }
    return __atomic_load_n(&atrace_enabled_tags, __ATOMIC_RELAXED);
}

static inline uint64_t atrace_is_tag_enabled(uint64_t tag) {
    return atrace_get_enabled_tags() & tag;
}

static inline void atrace_begin(uint64_t tag, const char* name) {
    if (__builtin_expect(atrace_is_tag_enabled(tag) != 0, 0)) atrace_begin_body(name);
}

static inline void atrace_end(uint64_t tag) {
    if (__builtin_expect(atrace_is_tag_enabled(tag) != 0, 0)) atrace_end_body();
}

static inline void atrace_int64(uint64_t tag, const char* name, int64_t value) {
    if (__builtin_expect(atrace_is_tag_enabled(tag) != 0, 0)) atrace_int64_body(name, value);
}

static inline void atrace_int(uint64_t tag, const char* name, int32_t value) {
    atrace_int64(tag, name, value);
}

static inline void atrace_async_begin(uint64_t tag, const char* name, int32_t cookie) {
    if (__builtin_expect(atrace_is_tag_enabled(tag) != 0, 0)) {
        atrace_async_begin_body(name, cookie);
    }
}

static inline void atrace_async_end(uint64_t tag, const char* name, int32_t cookie) {
    if (__builtin_expect(atrace_is_tag_enabled(tag) != 0, 0)) {
        atrace_async_end_body(name, cookie);
    }
}

#define ATRACE_ENABLED() atrace_is_tag_enabled(ATRACE_TAG)
#define ATRACE_BEGIN(name) atrace_begin(ATRACE_TAG, name)
#define ATRACE_END() atrace_end(ATRACE_TAG)
#define ATRACE_INT(name, value) atrace_int(ATRACE_TAG, name, value)
#define ATRACE_INT64(name, value) atrace_int64(ATRACE_TAG, name, value)
#define ATRACE_ASYNC_BEGIN(name, cookie) atrace_async_begin(ATRACE_TAG, name, cookie)
#define ATRACE_ASYNC_END(name, cookie) atrace_async_end(ATRACE_TAG, name, cookie)

#ifdef __cplusplus
}
#endif
