// Handles the two prefetch commands from the control socket. iop_perflock_ioprefetch_start checks
// the tokens, the package name, the code path and the "enable_prefetch" property, then sends a
// negative pid to RequestPlayback and a positive one to RequestCapture. Both of those hold
// g_request_lock, so their stop and start calls never interleave. Each path keeps a one-entry
// memory of the last package and turns away a repeat of it. A refused playback also blocks every
// capture until the next playback request. iop_perflock_ioprefetch_record uses its own mutex for
// its memory, then stops the media study when is_pagewarm_enable reports 1.
#define LOG_TAG "ANDR-PAGEWARM_SERVER"

#include "prefetch_requests.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>

#include <mutex>
#include <string>

#include <cutils/properties.h>
#include <log/log.h>

#include "capture_thread.h"
#include "media_study.h"
#include "messages.h"
#include "playback.h"
#include "preload/preload.h"
#include "request_validation.h"
#include "settings.h"

extern "C" {
// One-slot memories of the last package per command kind. Each counter is 0 until the first
// Remember and 1 after it.
char recent_list[1][1024];
int recent_list_cnt = 0;
char recent_media_list[1][1024];
int recent_media_cnt = 0;
char recent_record_list[1][1024];
int recent_record_cnt = 0;
}

namespace preload {
namespace {

// Serialises capture and playback requests, with their waits.
pthread_mutex_t g_request_lock = PTHREAD_MUTEX_INITIALIZER;
// Set when a playback is refused and cleared by the next playback request. While it is set,
// RequestCapture returns -3.
bool g_playback_refused = false;
// Guards the record memory: several iop_record commands may run at once.
std::mutex g_record_lock;

// The counter is reset from 1 to 0 before each write, so with one slot every call overwrites slot
// 0. The name is cut to 1023 bytes.
void Remember(char (*memory)[1024], int* counter, const char* pkg_name) {
    if (*counter == 1) *counter = 0;
    snprintf(memory[*counter], sizeof(memory[0]), "%s", pkg_name);
    ++*counter;
}

// The fractional part is truncated: "1.9" gives 1 and "0.5" gives 0. Text that is not a number
// also gives 0.
int ReadTruncated(const char* key, const char* fallback) {
    char value[PROPERTY_VALUE_MAX];
    property_get(key, value, fallback);
    return static_cast<int>(atof(value));
}

// Holds g_request_lock for its own lifetime, so every return path in the two request functions
// unlocks.
class RequestLock {
  public:
    RequestLock() { pthread_mutex_lock(&g_request_lock); }
    ~RequestLock() { pthread_mutex_unlock(&g_request_lock); }
    RequestLock(const RequestLock&) = delete;
    RequestLock& operator=(const RequestLock&) = delete;
};

int RequestPlayback(const char* pkg_name) {
    RequestLock lock;
    g_playback_refused = false;
    // Only an exact repeat of the last played package is refused. Alternating A, B, A plays all
    // three.
    if (strcmp(pkg_name, recent_list[0]) == 0) {
        g_playback_refused = true;
        ALOGE("%s", msg::kInRecentList);
        ALOGE("%s", msg::kDeactivate);
        return -3;
    }
    Remember(recent_list, &recent_list_cnt, pkg_name);
    // Any running capture and playback are stopped before the new playback starts.
    stop_capture();
    stop_playback();
    start_playback(pkg_name);
    return 0;
}

int RequestCapture(int pid, const char* pkg_name, const std::string& code_path, bool media,
                   bool study) {
    RequestLock lock;
    if (g_playback_refused) {
        ALOGE("%s", msg::kCaptureDeactivated);
        return -3;
    }
    // The media study starts only when media is true and the package differs from the last
    // recorded one.
    if (media) {
        if (strcmp(pkg_name, recent_media_list[0]) == 0) {
            ALOGI("%s", msg::kInMediaRecentList);
            ALOGE("%s", msg::kDeactivate);
        } else {
            start_sdcard_data_study(pkg_name);
        }
    }
    // The package is remembered even when media is false, so a later media request for it skips
    // the study.
    Remember(recent_media_list, &recent_media_cnt, pkg_name);
    stop_capture();
    start_capture(pid, pkg_name, code_path, study);
    return 0;
}

}  // namespace

int iop_perflock_ioprefetch_start(char** tokens, int count) {
    // The tokens are pid, package, code path and media flag. Any other count is malformed.
    if (count != 4) return -1;
    prctl(PR_SET_NAME, "iop_start", 0, 0, 0);
    // strtol without an end check: "abc" or "0x10" parses to 0 and takes the pid 0 path below.
    long pid = strtol(tokens[0], nullptr, 10);
    const char* pkg_name = tokens[1];
    bool media = strcmp(tokens[3], "true") == 0;
    // pid 0 returns 0 before any validation or property read.
    if (pid == 0) return 0;
    if (!IsValidPackageName(pkg_name)) {
        ALOGE(msg::kRefusedPackage, pkg_name);
        return -1;
    }
    std::string code_path;
    // Only a capture (pid > 0) needs the code path. For playback tokens[2] is never checked.
    if (pid > 0 && !ResolveCodePath(tokens[2], &code_path)) {
        ALOGE(msg::kRefusedCodePath, tokens[2]);
        return -1;
    }
    bool enabled = ReadTruncated(settings::kEnablePrefetch, settings::kEnablePrefetchDefault) != 0;
    // Prefetch is on for any nonzero value, but the study flag needs exactly 1 after truncation.
    bool study =
        ReadTruncated(settings::kEnablePrefetchOfr, settings::kEnablePrefetchOfrDefault) == 1;
    if (!enabled) {
        ALOGE("%s", msg::kPrefetchDisabled);
        return -2;
    }
    if (pid < 0) return RequestPlayback(pkg_name);
    return RequestCapture(static_cast<int>(pid), pkg_name, code_path, media, study);
}

int iop_perflock_ioprefetch_record(char** tokens, int count) {
    // The log runs before the count check, and tokens[0] is read only when count > 0.
    ALOGI(msg::kIopRecord, count > 0 && tokens[0] ? tokens[0] : "", count);
    if (count != 1) return -1;
    prctl(PR_SET_NAME, "iop_record", 0, 0, 0);
    const char* pkg_name = tokens[0];
    if (!IsValidPackageName(pkg_name)) {
        ALOGE(msg::kRefusedPackage, pkg_name);
        return -1;
    }
    {
        // The compare and the Remember run under one lock. Two concurrent records of the same
        // package therefore give one 0 and one -3.
        std::lock_guard<std::mutex> guard(g_record_lock);
        if (strcmp(pkg_name, recent_record_list[0]) == 0) {
            ALOGI("%s", msg::kInMediaRecentList);
            ALOGE("%s", msg::kDeactivate);
            return -3;
        }
        Remember(recent_record_list, &recent_record_cnt, pkg_name);
    }
    // Runs outside g_record_lock.
    if (is_pagewarm_enable() == 1) stop_sdcard_data_study(pkg_name);
    return 0;
}

int is_pagewarm_enable() {
    // The property is read once per process and cached for every later call.
    static std::once_flag once;
    static int enabled = 0;
    std::call_once(once, [] {
        char value[PROPERTY_VALUE_MAX];
        property_get(settings::kIopPreload, value, settings::kIopPreloadDefault);
        // Comparing 5 bytes includes the terminator, so only exactly "true" matches. "true1" and
        // "TRUE" give 0.
        enabled = memcmp(value, "true", 5) == 0 ? 1 : 0;
    });
    return enabled;
}

}  // namespace preload
