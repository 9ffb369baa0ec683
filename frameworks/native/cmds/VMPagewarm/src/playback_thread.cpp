// Replays a package's recorded page-cache use on a background thread. start_playback joins any
// running playback, then starts PlaybackThread over a heap copy of the name. PlaybackPackage loads
// the rows under rw_lock, and PlayRow classifies each row and issues DONTNEED or WILLNEED advice.
// It stops after an app-package upgrade or once advised bytes pass settings::kPlaybackByteLimit.
// All rows are then committed and marked files deleted, under rw_lock again. g_thread and
// g_running are shared only under g_thread_lock, and total_data exposes the running byte count.
#define LOG_TAG "ANDR-PAGEWARM_PB"

#include "playback.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include <log/log.h>

#include "app_paths.h"
#include "fadvise_chunks.h"
#include "playback_status.h"
#include "preload/preload.h"
#include "settings.h"
#include "trace.h"

extern "C" {
// Bytes advised by the current playback, clamped to INT_MAX; reset at each playback start.
int total_data = 0;
}

namespace preload {
namespace {

namespace status = playback_status;

std::mutex g_thread_lock;  // guards g_thread / g_running
pthread_t g_thread{};
bool g_running = false;

int SystemAdvise(int fd, off_t off, off_t len, int advice) {
    return posix_fadvise(fd, off, len, advice);
}

bool Contains(const char* text, const char* part) {
    return strstr(text, part) != nullptr;
}

// Substring tests: an ".apk" anywhere in the path plus one of the three app folders.
bool IsAppPackageFile(const char* path) {
    return Contains(path, ".apk") &&
           (Contains(path, "/data/app/") || Contains(path, "/system/app/") ||
            Contains(path, "/system/priv-app/"));
}

// ".dex" alone also matches ".odex" paths.
bool IsCodeFile(const char* path) {
    return Contains(path, ".odex") || Contains(path, ".dex") || Contains(path, ".vdex");
}

void TakeCurrent(_file_details* rec, const struct stat& st) {
    // Stores mtime cut to 32 bits, the same form the comparison below uses.
    rec->file_modify_time = static_cast<int>(static_cast<uint32_t>(st.st_mtime));
    rec->file_size = st.st_size > INT_MAX ? INT_MAX : static_cast<int>(st.st_size);
}

enum class Next { kContinue, kStop };

// Decides and advises one row. `advised` collects the WILLNEED bytes.
Next PlayRow(const char* pkg_name, _file_details* rec, int64_t* advised) {
    // Rows disabled more than twice are skipped without opening the file.
    if (rec->disabled > 2) return Next::kContinue;
    int fd = OpenAppPath(rec->file_name, O_RDONLY);
    if (fd < 0) {
        mark_for_delete(pkg_name, rec->file_name);
        return Next::kContinue;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size == 0) {
        mark_for_delete(pkg_name, rec->file_name);
        close(fd);
        return Next::kContinue;
    }
    // A finished study that found no bytes read makes the file useless, so it is disabled and its
    // current state stored.
    if (rec->study_finish != 0 && rec->file_iop_size == 0) {
        rec->mark_for_delete = status::kDisable;
        TakeCurrent(rec, st);
        rec->disabled += 1;
        close(fd);
        return Next::kContinue;
    }
    ScopedTrace open_trace("Opening file %s size = %d", rec->file_name, rec->file_size);
    // A changed mtime means the file changed since it was recorded.
    if (static_cast<int>(static_cast<uint32_t>(st.st_mtime)) != rec->file_modify_time) {
        if (IsAppPackageFile(rec->file_name)) {
            ScopedTrace t("apk file %s upgrade, remove pkg", rec->file_name);
            rec->mark_for_delete = status::kUpgraded;
            close(fd);
            // Stops the loop: the package is dropped at commit, so the remaining rows do not
            // matter.
            return Next::kStop;
        }
        ScopedTrace t("file %s modifie mark update", rec->file_name);
        TakeCurrent(rec, st);
        // Code files, and media files whose study is unfinished, are studied again with their
        // cache dropped; other changed files are disabled.
        if (IsCodeFile(rec->file_name) ||
            (Contains(rec->file_name, "/media/") && rec->study_finish == 0)) {
            rec->mark_for_delete = status::kRestudy;
            posix_fadvise(fd, 0, st.st_size, POSIX_FADV_DONTNEED);
        } else {
            rec->mark_for_delete = status::kDisable;
            rec->disabled += 1;
        }
        close(fd);
        return Next::kContinue;
    }
    // A row marked modified before that is unchanged now gets kUnchangedAgain.
    if (rec->last_modify != 0) rec->mark_for_delete = status::kUnchangedAgain;
    if (rec->study_finish == 0) {
        ScopedTrace t("Drop cache of file %s", rec->file_name);
        // Drops the cache only over the recorded file_size, not the current size.
        posix_fadvise(fd, 0, rec->file_size, POSIX_FADV_DONTNEED);
        rec->cache_dropped = status::kCacheDropped;
    } else {
        ScopedTrace t("add file %s %.2f / %.2f MB to task", rec->file_name,
                      rec->file_iop_size / 1048576.0, rec->file_size / 1048576.0);
        // Rounds the recorded bytes up to whole 4096-byte pages, e.g. 5000 becomes 8192; with no
        // recorded bytes it uses the file size. It is used only in the trace.
        int64_t expected = rec->file_iop_size >= 1
                               ? (static_cast<int64_t>(rec->file_iop_size) + 4095) / 4096 * 4096
                               : static_cast<int64_t>(st.st_size);
        ScopedTrace r("%s read size:%.4fMB", rec->file_name, expected / 1048576.0);
        int64_t bytes;
        // Without a residency vector the whole file is advised; otherwise only its resident runs.
        if (rec->mincore_array == nullptr) {
            AdviseInPieces(SystemAdvise, fd, 0, st.st_size, POSIX_FADV_WILLNEED);
            bytes = st.st_size;
        } else {
            bytes = AdviseResidentRuns(SystemAdvise, fd, rec->mincore_array, rec->mincore_len);
        }
        // Resets the file's advice to the default access pattern once the WILLNEED calls are made.
        posix_fadvise(fd, 0, st.st_size, POSIX_FADV_NORMAL);
        *advised += bytes;
        total_data = *advised > INT_MAX ? INT_MAX : static_cast<int>(*advised);
        // A file whose cache was dropped earlier is now marked as prefetched.
        if (rec->cache_dropped != 0) rec->cache_dropped = status::kCachePrefetched;
    }
    close(fd);
    // The limit is checked after the row, so the row that crosses it is still advised.
    return *advised > settings::kPlaybackByteLimit ? Next::kStop : Next::kContinue;
}

void* PlaybackThread(void* arg) {
    char* pkg_name = static_cast<char*>(arg);
    prctl(PR_SET_NAME, "start_playback_thread", 0, 0, 0);
    PlaybackPackage(pkg_name);
    // The thread owns the strdup copy from start_playback and frees it here.
    free(pkg_name);
    return nullptr;
}

}  // namespace

void PlaybackPackage(const char* pkg_name) {
    total_data = 0;
    ScopedTrace trace("start_playback_thread: Enter");
    _file_details* rows = nullptr;
    int n = LoadPackageRows(pkg_name, &rows);
    // No rows means LoadPackageRows already removed the package, so there is nothing to commit.
    if (n == 0) return;
    int64_t advised = 0;
    for (int i = 0; i < n; ++i) {
        if (PlayRow(pkg_name, &rows[i], &advised) == Next::kStop) break;
    }
    sem_wait(&rw_lock);
    // Commits all n rows, including those the loop never reached after a stop.
    commit_filelist_info(rows, n);
    delete_mark_files();
    sem_post(&rw_lock);
    FreeRows(rows, n);
}

int LoadPackageRows(const char* pkg_name, _file_details** rows) {
    *rows = nullptr;
    sem_wait(&rw_lock);
    int total = get_total_file(pkg_name);
    int n = 0;
    if (total > 0) {
        *rows =
            static_cast<_file_details*>(calloc(static_cast<size_t>(total), sizeof(_file_details)));
    }
    // n stays 0 when there are no rows or when calloc fails; either way the package is removed
    // below.
    if (*rows != nullptr) n = get_file_list(pkg_name, *rows, total);
    if (n == 0) {
        remove_pkg(pkg_name);
        free(*rows);
        *rows = nullptr;
    }
    sem_post(&rw_lock);
    return n;
}

void FreeRows(_file_details* rows, int count) {
    // Frees each row's mincore_array before the array; a null array frees nothing.
    for (int i = 0; i < count && rows != nullptr; ++i) free(rows[i].mincore_array);
    free(rows);
}

int start_playback(const char* pkg_name) {
    if (pkg_name == nullptr) return 0;
    if (pkg_name[0] == '\0') return 0;
    // Joins any previous playback before taking g_thread_lock for the new one.
    stop_playback();
    char* copy = strdup(pkg_name);
    // -1 only when the copy cannot be allocated; the copy is freed again if the thread cannot
    // start.
    if (copy == nullptr) return -1;
    std::lock_guard<std::mutex> guard(g_thread_lock);
    int rc = pthread_create(&g_thread, nullptr, PlaybackThread, copy);
    if (rc != 0) {
        free(copy);
        return rc;
    }
    g_running = true;
    return 0;
}

int stop_playback() {
    std::lock_guard<std::mutex> guard(g_thread_lock);
    if (!g_running) return 0;
    // Blocks under g_thread_lock until the playback thread finishes.
    int rc = pthread_join(g_thread, nullptr);
    g_running = false;
    return rc;
}

}  // namespace preload
