// Runs a background thread that keeps the prefetch database trimmed. Each pass removes packages
// older than the retention, decays the counters of idle usage rows, and then runs clean_db. The
// settings are read again before every pass, and a value that is not positive ends the thread. The
// idle check uses t0, which is taken once when the thread starts. The retention check uses the
// wall clock at each pass.
#define LOG_TAG "ANDR-PAGEWARM_DB"

#include "db_maintainer.h"

#include <pthread.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cutils/properties.h>
#include <log/log.h>

#include "settings.h"
#include "wall_clock.h"

namespace preload {
namespace {

// atof gives 0 for text it cannot parse, which makes Runs false and ends the thread.
double ReadMinutes(const char* key, const char* fallback) {
    char value[PROPERTY_VALUE_MAX];
    property_get(key, value, fallback);
    return atof(value);
}

void PurgeOldPackages(uint32_t retention_s) {
    int64_t now = WallClockSeconds();
    // rw_lock is held only while the list is read; remove_pkg runs after it is released.
    sem_wait(&rw_lock);
    int total = get_total_pkgs();
    if (total <= 0) {
        sem_post(&rw_lock);
        return;
    }
    auto* pkgs =
        static_cast<_pkg_details*>(calloc(static_cast<size_t>(total), sizeof(_pkg_details)));
    if (pkgs == nullptr) {
        sem_post(&rw_lock);
        return;
    }
    int n = get_pkg_list(pkgs, total);
    sem_post(&rw_lock);
    for (int i = 0; i < n; ++i) {
        // Example: last use 1000, now 8200 and retention 7200 give an age of 7200, which is not
        // below 7200, so the package is removed.
        if (PackageAge(now, static_cast<int64_t>(pkgs[i].pkg_last_use)) >= retention_s) {
            remove_pkg(pkgs[i].pkg_name);
        }
    }
    free(pkgs);
}

void DecayIdleUsage(int64_t threshold_s, int64_t t0) {
    int total = get_total_ux_pkgs();
    if (total <= 0) return;
    auto* rows =
        static_cast<_pkg_ux_details*>(calloc(static_cast<size_t>(total), sizeof(_pkg_ux_details)));
    if (rows == nullptr) return;
    int n = get_ux_pkg_list(rows, total);
    for (int i = 0; i < n; ++i) {
        _pkg_ux_details* row = &rows[i];
        // A row is decayed only when it was last used at least threshold_s before the thread's
        // start time t0.
        if (t0 - row->pkg_last_use < threshold_s) continue;
        // A row whose counters all reach 0 is deleted, and any other row is written back with its
        // reduced counts.
        if (DecayUsageRow(row)) {
            remove_ux_pkg(row->pkg_name, row->week_day);
        } else {
            reset_ux_pkg_details(*row);
        }
    }
    free(rows);
}

void* MaintainerThread(void*) {
    int64_t t0 = WallClockSeconds();
    prctl(PR_SET_NAME, "db_maintainer_cleanup_thread", 0, 0, 0);
    for (;;) {
        MaintainerSettings settings = ReadMaintainerSettings();
        if (!settings.Runs()) return nullptr;
        MaintainerPass(settings, t0);
        // The first pass runs at once and the sleep comes after it. Settings changed during the
        // sleep take effect on the next loop.
        sleep(settings.interval_s);
    }
}

}  // namespace

MaintainerSettings ReadMaintainerSettings() {
    MaintainerSettings s;
    double interval = ReadMinutes(settings::kCleanupInterval, settings::kCleanupIntervalDefault);
    double retention = ReadMinutes(settings::kRetention, settings::kRetentionDefault);
    double idle =
        ReadMinutes(settings::kLastLaunchThreshold, settings::kLastLaunchThresholdDefault);
    // Example: "1.5" minutes gives 90 s, with fractions of a second truncated. Zero or a negative
    // value gives 0, which stops the thread.
    s.interval_s = interval > 0 ? static_cast<uint32_t>(interval * 60) : 0;
    s.retention_s = retention > 0 ? static_cast<uint32_t>(retention * 60) : 0;
    // The idle threshold is not clamped, so a negative value stays negative and also fails Runs.
    s.idle_threshold_s = static_cast<int64_t>(idle * 60);
    return s;
}

int64_t PackageAge(int64_t now, int64_t last_use) {
    return now > last_use ? now - last_use : 0;
}

bool DecayUsageRow(_pkg_ux_details* row) {
    // Integer division: 7 becomes 1 and 3 becomes 0. pkg_sub_use_count is decayed but not summed.
    // Example: timeslots 5, 3, 0, 2 become 1, 0, 0, 0, the sum is 1 and the row is kept.
    row->pkg_sub_use_count /= 4;
    int sum = 0;
    for (int& count : row->timeslot_count) {
        count /= 4;
        sum += count;
    }
    row->pkg_use_count = sum;
    return sum < 1;
}

void MaintainerPass(const MaintainerSettings& settings, int64_t t0) {
    PurgeOldPackages(settings.retention_s);
    DecayIdleUsage(settings.idle_threshold_s, t0);
    clean_db();
}

int db_maintainer_init() {
    pthread_t thread;
    // The thread handle is not kept once the thread is created.
    if (pthread_create(&thread, nullptr, MaintainerThread, nullptr) != 0) return -1;
    return 0;
}

}  // namespace preload
