// Global switches and the log gate of the brain service.
//
// The level and the five switches are written by the dumpsys path (under the scheduler lock) and
// read without a lock by every thread; each is an atomic word, so a reader may see a change one
// frame late. Objects that copy a switch do so when they are built.
//
// Every message goes to the Android log under the tag "DURazozavid" and is written only when
// Utils::loglevel_ reaches its priority's threshold: ERROR 0, WARN 1, INFO 2, DEBUG 3, VERBOSE 4.
// The level is tested before the message is formatted.
#pragma once

#include <log/log.h>

#include <atomic>
#include <cstdint>

namespace android {
namespace durazozavid {

extern const char* const kLogTag;  // "DURazozavid"

class Utils {
  public:
    static std::atomic<int32_t> loglevel_;  // initially 2
    static std::atomic<bool> debug_;
    static std::atomic<bool> dumpfile_;
    static std::atomic<bool> noselect_;
    static std::atomic<bool> profile_;
    static std::atomic<bool> observeonly_;

    // The lowest level at which a message of this Android priority is written.
    static int32_t ThresholdOf(int priority);
    // True when a message of this priority passes the gate now.
    static bool IsLoggable(int priority) {
        return loglevel_.load(std::memory_order_relaxed) >= ThresholdOf(priority);
    }
    // Debug-flag lines: the debug switch must be on too.
    static bool IsDebugFlagLoggable(int priority) {
        return debug_.load(std::memory_order_relaxed) && IsLoggable(priority);
    }
};

}  // namespace durazozavid
}  // namespace android

#define AIS_LOG_PRI(priority, ...)                                                       \
    do {                                                                                 \
        if (::android::durazozavid::Utils::IsLoggable(priority))                         \
            __android_log_print(priority, ::android::durazozavid::kLogTag, __VA_ARGS__); \
    } while (0)

#define AIS_LOGE(...) AIS_LOG_PRI(ANDROID_LOG_ERROR, __VA_ARGS__)
#define AIS_LOGW(...) AIS_LOG_PRI(ANDROID_LOG_WARN, __VA_ARGS__)
#define AIS_LOGI(...) AIS_LOG_PRI(ANDROID_LOG_INFO, __VA_ARGS__)
#define AIS_LOGD(...) AIS_LOG_PRI(ANDROID_LOG_DEBUG, __VA_ARGS__)
#define AIS_LOGV(...) AIS_LOG_PRI(ANDROID_LOG_VERBOSE, __VA_ARGS__)

// A debug line that is written only while the global debug switch is on as well.
#define AIS_LOGD_FLAG(...)                                                                        \
    do {                                                                                          \
        if (::android::durazozavid::Utils::IsDebugFlagLoggable(ANDROID_LOG_DEBUG))                \
            __android_log_print(ANDROID_LOG_DEBUG, ::android::durazozavid::kLogTag, __VA_ARGS__); \
    } while (0)
