// Timing log lines around the sending of frames.
#include <strings.h>
#include <sys/time.h>

#include <cstring>
#include <mutex>

#include "log.h"
#include "vdsrv/vdsrv.h"

namespace {
// One slot for the whole process: the time of the last "Before" label.
std::mutex slot_lock;
// An all-zero timeval marks the slot empty, and print_time_diff empties it again after each pair
// it measures.
struct timeval slot = {0, 0};

// Case-insensitive search for "before" at any position, so "BeforeSend" and "frame_before" both
// count.
bool HasBefore(const char* label) {
    for (const char* p = label; *p; ++p) {
        if (strncasecmp(p, "before", 6) == 0) return true;
    }
    return false;
}
}  // namespace

extern "C" void print_time(const char* label) {
    if (!label) return;
    struct timeval now;
    gettimeofday(&now, nullptr);
    VLOG(vdsrv::kLogDetail, vdsrv::kTagOperation, "%s:%ld:%ld\n", label,
         static_cast<long>(now.tv_sec), static_cast<long>(now.tv_usec));
}

extern "C" void print_time_diff(const char* label) {
    if (!label) return;
    struct timeval now;
    gettimeofday(&now, nullptr);
    std::lock_guard<std::mutex> guard(slot_lock);
    // A label without "before" closes a pending pair. It logs whole seconds and the difference of
    // the microsecond fields in milliseconds, then empties the slot.
    if (!HasBefore(label) && slot.tv_sec != 0 && slot.tv_usec != 0) {
        VLOG(vdsrv::kLogDetail, vdsrv::kTagOperation, "%s:%ds:%dms\n", label,
             static_cast<int>(now.tv_sec - slot.tv_sec),
             static_cast<int>((now.tv_usec - slot.tv_usec) / 1000));
        slot = {0, 0};
        return;
    }
    // A "before" label restarts the slot even when one is pending. Every label that closes no pair
    // is logged with its absolute time.
    if (HasBefore(label)) slot = now;
    VLOG(vdsrv::kLogDetail, vdsrv::kTagOperation, "%s:%ld:%ld\n", label,
         static_cast<long>(now.tv_sec), static_cast<long>(now.tv_usec));
}
