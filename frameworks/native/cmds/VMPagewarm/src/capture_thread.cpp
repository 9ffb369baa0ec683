// Runs general and media captures on their own threads. Each start joins the previous thread of
// its kind, builds a heap CaptureJob aimed at one global list (file_list with total_files[0], or
// file_list_media with total_files[1]) and launches CaptureThread, which runs RunCapture and then
// deletes the job. RunCapture polls the process's descriptors when enabled, gathers package or
// media files, studies them when asked, writes the rows under rw_lock and frees the candidates.
// The join before each start keeps one writer per list.
#define LOG_TAG "ANDR-PAGEWARM_SERVER"

#include "capture_thread.h"

#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <mutex>

#include <cutils/properties.h>
#include <log/log.h>
#include <platform/root.h>

#include "app_paths.h"
#include "capture_job.h"
#include "settings.h"
#include "trace.h"
#include "wall_clock.h"

extern "C" {
_file_details* file_list[1024];
_file_details* file_list_media[1024];
int total_files[2];
}

namespace preload {
namespace {

// One running capture thread of a kind.
struct CaptureSlot {
    std::mutex lock;  // guards thread/running
    pthread_t thread{};
    bool running = false;
    // Atomic because the stopper sets it without the lock while the thread reads it between
    // rounds.
    std::atomic<bool> stop{false};
};

CaptureSlot g_general;
CaptureSlot g_media;

int ReadInt(const char* key, const char* fallback) {
    char value[PROPERTY_VALUE_MAX];
    property_get(key, value, fallback);
    return static_cast<int>(strtol(value, nullptr, 10));
}

int PollingInterval() {
    int interval = ReadInt(settings::kReadFdIntervalMs, settings::kReadFdIntervalMsDefault);
    // A non-numeric value parses as 0, so it also resets the property to its default and uses the
    // fallback. The result is therefore at least 1.
    if (interval < 1) {
        property_set(settings::kReadFdIntervalMs, settings::kReadFdIntervalMsDefault);
        interval = settings::kReadFdIntervalMsFallback;
    }
    return interval;
}

// True when the capture was stopped during polling.
bool Poll(CaptureJob& job) {
    // A 1000 ms window at 50 ms gives 20 rounds. The stop flag is read before each round, so a
    // stop waits at most one snapshot plus one sleep.
    int rounds = settings::kPollingWindowMs / job.interval_ms;
    for (int i = 0; i < rounds; ++i) {
        if (job.stop->load()) return true;
        TakeSnapshot(job);
        usleep(static_cast<useconds_t>(job.interval_ms) * 1000);
    }
    return false;
}

void CollectPackageFiles(CaptureJob& job) {
    // The oat folder lies below the code path, so walking it first admits its files first. Later
    // duplicates are then refused by Listed.
    WalkPackageDir(job, job.code_path + "/oat");
    WalkPackageDir(job, job.code_path);
    ScopedTrace trace("Get_prive_file");
    // The private folder itself may not be a link either: it is walked as what it is
    // below /data/data.
    WalkPackageDir(job, AppBase(settings::kPrivateDataDir) + "/" + job.pkg_name);
}

void WriteRows(CaptureJob& job) {
    _pkg_details pkg;
    memset(&pkg, 0, sizeof(pkg));
    // The buffer was zeroed and only size-1 bytes are copied, so the name stays terminated. Longer
    // names are cut.
    strncpy(pkg.pkg_name, job.pkg_name.c_str(), sizeof(pkg.pkg_name) - 1);
    pkg.pkg_last_use = static_cast<uint64_t>(WallClockSeconds());
    // All three database calls run under one hold of rw_lock.
    sem_wait(&rw_lock);
    update_pkg_details(pkg);
    update_file_details(pkg.pkg_name, job.list, *job.count);
    delete_mark_files();
    sem_post(&rw_lock);
}

void* CaptureThread(void* arg) {
    auto* job = static_cast<CaptureJob*>(arg);
    prctl(PR_SET_NAME, "iop_capture_thread", 0, 0, 0);
    RunCapture(*job);
    // The thread owns the job and frees it only after RunCapture has used it.
    delete job;
    return nullptr;
}

int Launch(CaptureSlot& slot, CaptureJob* job) {
    std::lock_guard<std::mutex> guard(slot.lock);
    // The flag is reset before the thread exists, so a stop left over from the last capture cannot
    // end this one.
    slot.stop = false;
    job->stop = &slot.stop;
    job->start_ms = WallClockMs();
    if (pthread_create(&slot.thread, nullptr, CaptureThread, job) != 0) {
        // On a create failure the job is freed here and running stays false, so a later Join does
        // nothing.
        delete job;
        return -1;
    }
    slot.running = true;
    return 0;
}

int Join(CaptureSlot& slot) {
    std::lock_guard<std::mutex> guard(slot.lock);
    if (!slot.running) return 0;
    int rc = pthread_join(slot.thread, nullptr);
    // Cleared even when the join fails.
    slot.running = false;
    return rc;
}

}  // namespace

void RunCapture(CaptureJob& job) {
    ScopedTrace trace("capture_thread");
    bool polling =
        !job.media && ReadInt(settings::kPollingEnable, settings::kPollingEnableDefault) != 0;
    if (polling && Poll(job)) {
        // A capture stopped during polling writes no rows.
        ReleaseCandidates(job);
        return;
    }
    if (job.media) {
        CollectMediaFiles(job);
        // A media capture with no candidates writes nothing, while a general capture writes its
        // package row even with zero files.
        if (*job.count == 0) return;
    } else {
        CollectPackageFiles(job);
    }
    if (*job.count > 0 && job.study) {
        for (int i = 0; i < *job.count; ++i) StudyCandidate(job.list[i]);
    }
    WriteRows(job);
    ReleaseCandidates(job);
}

int start_capture(int pid, const char* pkg_name, const std::string& code_path, bool study) {
    if (pkg_name == nullptr || pkg_name[0] == '\0') return -1;
    // The join must come before total_files[0] is reset, because the previous thread still uses
    // the list.
    Join(g_general);  // a direct second start waits for the first
    auto* job = new (std::nothrow) CaptureJob;
    if (job == nullptr) return -1;
    job->pid = pid;
    // Example: "pkg:remote" becomes "pkg".
    job->pkg_name = std::string(pkg_name).substr(0, strcspn(pkg_name, ":"));
    job->study = study;
    job->code_path = code_path;
    job->interval_ms = PollingInterval();
    job->list = file_list;
    job->count = &total_files[0];
    total_files[0] = 0;
    return Launch(g_general, job);
}

int stop_capture() {
    // Only polling reads the flag, so once polling is over this waits for the whole capture. With
    // no capture running, Join returns 0.
    g_general.stop = true;
    Join(g_general);
    return 0;
}

int JoinCapture() {
    return Join(g_general);
}

int StartMediaCapture(const char* pkg_name) {
    Join(g_media);
    auto* job = new (std::nothrow) CaptureJob;
    if (job == nullptr) return -1;
    job->pid = 0;
    job->pkg_name = std::string(pkg_name).substr(0, strcspn(pkg_name, ":"));
    job->study = true;
    // Media jobs always study and never poll.
    job->media = true;
    job->list = file_list_media;
    job->count = &total_files[1];
    total_files[1] = 0;
    return Launch(g_media, job);
}

int stop_media() {
    return Join(g_media);
}

}  // namespace preload
