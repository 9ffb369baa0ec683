// Records which files an app opens under its shared-storage folder, using inotify.
// start_sdcard_data_study watches each folder below the package root that holds regular files, and
// indexes each watch by descriptor in a red-black tree. A detached listener thread reads IN_OPEN
// events, looks up the watch, and appends the opened regular file to file_media_temp under
// g_media_lock. stop_sdcard_data_study removes the package's watches, waits for the previous
// capture through stop_media, snapshots the records into file_media_list and starts a new capture.
// inotify_listen_thread_init must run before start_sdcard_data_study, which does nothing until
// then.
#define LOG_TAG "ANDR-PAGEWARM_RRELOAD"

#include "media_study.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

#include <log/log.h>
#include <platform/root.h>

#include "app_paths.h"
#include "capture_thread.h"
#include "messages.h"
#include "preload/preload.h"
#include "settings.h"

extern "C" {
// Filled by the listener and by insert_into_media_list, at most settings::kMaxMediaFiles entries,
// each path held once.
_file_details file_media_temp[1024];
int total_media_files = 0;
// Snapshot of file_media_temp read by the media capture; written only under g_media_capture_lock
// after stop_media.
_file_details file_media_list[1024];
}

namespace preload {
namespace {

// One watched folder, keyed by its watch descriptor.
struct media_watch {
    int wd;
    char dir[256];
    char pkg[100];
    rb_node node;
};

// Stays -1 when inotify_init1 fails, so each later inotify_add_watch fails and no watch is kept.
int g_inotify_fd = -1;
// Read without g_init_lock by start, stop and the count functions.
std::atomic<bool> g_initialised{false};
std::mutex g_init_lock;
pthread_spinlock_t g_watch_lock;  // guards g_watches
pthread_spinlock_t g_media_lock;  // guards file_media_temp, total_media_files, g_current_pkg
rb_root g_watches = RB_ROOT_INIT;
// The package of the most recent recorded open, set even when its append is refused.
char g_current_pkg[100];
// Serialises iop_record's hand-over to the media capture, so a new snapshot
// never overwrites file_media_list while the previous capture reads it.
std::mutex g_media_capture_lock;
// Read by MediaListCount without a lock.
int g_media_list_count = 0;

// The spin locks exist from library load, so insert_into_media_list works
// before the listener is started.
struct SpinLockInit {
    // A static object at namespace scope, so both spin locks are initialised when the library
    // loads.
    SpinLockInit() {
        pthread_spin_init(&g_watch_lock, PTHREAD_PROCESS_SHARED);
        pthread_spin_init(&g_media_lock, PTHREAD_PROCESS_SHARED);
    }
};
SpinLockInit g_spin_lock_init;

class SpinGuard {
  public:
    explicit SpinGuard(pthread_spinlock_t* lock) : lock_(lock) { pthread_spin_lock(lock_); }
    ~SpinGuard() { pthread_spin_unlock(lock_); }
    SpinGuard(const SpinGuard&) = delete;
    SpinGuard& operator=(const SpinGuard&) = delete;

  private:
    pthread_spinlock_t* lock_;
};

// Caller holds g_watch_lock.
media_watch* FindWatch(int wd) {
    // Plain binary-search descent by wd; the tree is ordered by wd alone.
    rb_node* n = g_watches.rb_node;
    while (n != nullptr) {
        media_watch* w = rb_entry(n, media_watch, node);
        if (wd < w->wd) {
            n = n->rb_left;
        } else if (wd > w->wd) {
            n = n->rb_right;
        } else {
            return w;
        }
    }
    return nullptr;
}

// Inserts `fresh`, or updates the node that already has its wd and frees `fresh`.
void IndexWatch(media_watch* fresh) {
    SpinGuard guard(&g_watch_lock);
    rb_node** link = &g_watches.rb_node;
    rb_node* parent = nullptr;
    while (*link != nullptr) {
        media_watch* w = rb_entry(*link, media_watch, node);
        parent = *link;
        if (fresh->wd < w->wd) {
            link = &(*link)->rb_left;
        } else if (fresh->wd > w->wd) {
            link = &(*link)->rb_right;
        } else {
            // inotify returns the existing descriptor when the same folder is watched again, so
            // the node keeps its place and takes the new folder and package.
            memcpy(w->dir, fresh->dir, sizeof(w->dir));
            memcpy(w->pkg, fresh->pkg, sizeof(w->pkg));
            free(fresh);
            return;
        }
    }
    // Links the node at the empty slot the descent reached, then rebalances.
    rb_link_node(&fresh->node, parent, link);
    rb_insert_color(&fresh->node, &g_watches);
}

// Watches the open folder dir_fd (owned here; `path` names it) and every folder below it
// that holds files. Sub-folders are opened relative to their parent without following a
// link, and each watch goes on the open folder itself, so a link leads nowhere.
void AddWatchesBelow(int dir_fd, const char* path, const char* pkg_name) {
    // fdopendir takes over dir_fd, so closedir at the end closes it; on failure the fd is closed
    // here.
    DIR* dir = fdopendir(dir_fd);
    if (dir == nullptr) {
        close(dir_fd);
        printf("error opendir %s!!!\n", path);
        return;
    }
    bool holds_files = false;
    while (struct dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        if (entry->d_type == DT_DIR) {
            char sub[256];
            int len = snprintf(sub, sizeof(sub), "%s/%s", path, entry->d_name);
            // Skips a sub-folder whose path would be truncated, keeping every stored dir under 256
            // bytes.
            if (len <= 0 || static_cast<size_t>(len) >= sizeof(sub)) continue;
            int sub_fd =
                openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // Recurses with its own fd, so the depth of the tree sets the stack depth and open
            // fds.
            if (sub_fd >= 0) AddWatchesBelow(sub_fd, sub, pkg_name);
        } else if (entry->d_type == DT_REG) {
            // Only DT_REG counts, so entries whose type the filesystem reports as unknown do not
            // make the folder watched.
            holds_files = true;
        }
    }
    if (holds_files) {
        char self[64];
        // Watching through /proc/self/fd targets the folder that is already open, not whatever the
        // path names now.
        snprintf(self, sizeof(self), "/proc/self/fd/%d", dirfd(dir));
        int wd = inotify_add_watch(g_inotify_fd, self, IN_OPEN | IN_ONLYDIR);
        if (wd >= 0) {
            // calloc zeroes the node, and the snprintf calls below always terminate dir and pkg.
            auto* w = static_cast<media_watch*>(calloc(1, sizeof(media_watch)));
            if (w != nullptr) {
                w->wd = wd;
                snprintf(w->dir, sizeof(w->dir), "%s", path);
                snprintf(w->pkg, sizeof(w->pkg), "%s", pkg_name);
                IndexWatch(w);
            }
        }
    }
    closedir(dir);
}

bool AppendMediaLocked(const char* path, long long size, int64_t time_stamp) {
    // Refuses when the array is full or the path is already recorded; the duplicate search is
    // linear over the records.
    if (total_media_files >= settings::kMaxMediaFiles) return false;
    for (int i = 0; i < total_media_files; ++i) {
        if (strcmp(file_media_temp[i].file_name, path) == 0) return false;
    }
    _file_details* rec = &file_media_temp[total_media_files];
    memset(rec, 0, sizeof(*rec));
    snprintf(rec->file_name, sizeof(rec->file_name), "%s", path);
    // file_size is an int, so sizes above INT32_MAX are clamped.
    rec->file_size = size > INT32_MAX ? INT32_MAX : static_cast<int>(size);
    rec->file_time_stamp = time_stamp;
    ++total_media_files;
    return true;
}

void RecordOpen(const struct inotify_event* ev) {
    char dir[256];
    char pkg[100];
    {
        // Copy what is needed under the lock: the node may be erased right after.
        SpinGuard guard(&g_watch_lock);
        media_watch* w = FindWatch(ev->wd);
        if (w == nullptr) return;
        memcpy(dir, w->dir, sizeof(dir));
        memcpy(pkg, w->pkg, sizeof(pkg));
    }
    // dir ends without a slash and ev->name is the bare file name, so they join with one "/".
    std::string path = std::string(dir) + "/" + ev->name;
    if (path.size() >= 4096) return;
    struct stat st;
    // A link opened through the folder is not recorded: only what the folder holds.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    // Milliseconds from access-time seconds modulo 10,000,000, plus milliseconds from nanoseconds:
    // tv_sec 1234567890 with tv_nsec 250000000 gives 4567890 * 1000 + 250.
    int64_t stamp =
        static_cast<int64_t>(st.st_atim.tv_sec % 10000000) * 1000 + st.st_atim.tv_nsec / 1000000;
    SpinGuard guard(&g_media_lock);
    memcpy(g_current_pkg, pkg, sizeof(g_current_pkg));
    AppendMediaLocked(path.c_str(), st.st_size, stamp);
}

void* ListenThread(void*) {
    prctl(PR_SET_NAME, "pagewarm_listen_thread", 0, 0, 0);
    alignas(struct inotify_event) char buf[4096];
    for (;;) {
        ssize_t n = read(g_inotify_fd, buf, sizeof(buf));
        // A read shorter than one event header ends the thread, unless it failed with EINTR, which
        // is retried.
        if (n < static_cast<ssize_t>(sizeof(struct inotify_event))) {
            if (n < 0 && errno == EINTR) continue;
            ALOGE("%s", msg::kShortEvent);
            return nullptr;
        }
        // Each event takes its header plus ev->len name bytes; the next event starts right after.
        for (char* p = buf; p < buf + n;) {
            auto* ev = reinterpret_cast<struct inotify_event*>(p);
            // Only events with a name, that is opens of entries inside a watched folder, are
            // recorded.
            if ((ev->mask & IN_OPEN) && ev->len != 0) RecordOpen(ev);
            p += sizeof(struct inotify_event) + ev->len;
        }
    }
}

}  // namespace

int inotify_listen_thread_init() {
    // g_init_lock makes concurrent first calls create one inotify instance and one thread.
    std::lock_guard<std::mutex> guard(g_init_lock);
    if (g_initialised) return 1;
    g_inotify_fd = inotify_init1(IN_CLOEXEC);
    pthread_t thread;
    if (g_inotify_fd >= 0 && pthread_create(&thread, nullptr, ListenThread, nullptr) == 0) {
        pthread_detach(thread);
    }
    // Marked initialised even when inotify_init1 or pthread_create failed, so a retry never
    // creates them again.
    g_initialised = true;
    return 1;
}

void start_sdcard_data_study(const char* pkg_name) {
    if (!g_initialised || pkg_name == nullptr) return;
    {
        SpinGuard guard(&g_media_lock);
        // A new study starts from an empty record array.
        total_media_files = 0;
    }
    char dir[256];
    snprintf(dir, sizeof(dir), settings::kMediaDirFormat, pkg_name);
    std::string resolved = platform::RootPath(dir);
    // The resolved root must fit the 256-byte dir of each watch node.
    if (resolved.size() >= 256) return;
    // The package's folder itself may not be a link either.
    int fd = OpenAppPath(resolved, O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        printf("error opendir %s!!!\n", resolved.c_str());
        return;
    }
    AddWatchesBelow(fd, resolved.c_str(), pkg_name);
}

void stop_sdcard_data_study(const char* pkg_name) {
    // A copy under the lock, used only for the log line below.
    char current[sizeof(g_current_pkg)];
    {
        SpinGuard guard(&g_media_lock);
        memcpy(current, g_current_pkg, sizeof(current));
    }
    ALOGI("stop iop_record %s %s %d", pkg_name ? pkg_name : "(null)", current,
          g_initialised ? 1 : 0);
    if (pkg_name == nullptr || !g_initialised) return;
    {
        SpinGuard guard(&g_watch_lock);
        rb_node* n = rb_first(&g_watches);
        while (n != nullptr) {
            // Takes the successor before erasing n, since rb_erase invalidates n's links.
            rb_node* next = rb_next(n);
            media_watch* w = rb_entry(n, media_watch, node);
            if (strcmp(w->pkg, pkg_name) == 0) {
                inotify_rm_watch(g_inotify_fd, w->wd);
                rb_erase(n, &g_watches);
                free(w);
            }
            n = next;
        }
    }
    // Held through StartMediaCapture so a later stop cannot overwrite file_media_list while this
    // capture starts.
    std::lock_guard<std::mutex> capture_guard(g_media_capture_lock);
    stop_media();
    {
        SpinGuard guard(&g_media_lock);
        // Nothing is captured when no open was recorded or when the last recorded open belonged to
        // another package.
        if (total_media_files == 0 || strcmp(g_current_pkg, pkg_name) != 0) return;
        ALOGI("media start %s", pkg_name);
        memcpy(file_media_list, file_media_temp,
               sizeof(_file_details) * static_cast<size_t>(total_media_files));
        g_media_list_count = total_media_files;
    }
    // Called after g_media_lock is released, still under g_media_capture_lock.
    StartMediaCapture(pkg_name);
}

int MediaListCount() {
    return g_media_list_count;
}

int RecordedMediaFiles() {
    if (!g_initialised) return 0;
    SpinGuard guard(&g_media_lock);
    return total_media_files;
}

int WatchCount() {
    if (!g_initialised) return 0;
    SpinGuard guard(&g_watch_lock);
    int n = 0;
    // Counts by walking the whole tree under the spin lock.
    for (rb_node* w = rb_first(&g_watches); w != nullptr; w = rb_next(w)) ++n;
    return n;
}

}  // namespace preload

extern "C" {

// The first argument is ignored and the result is always 0, whether or not the record was added.
int insert_into_media_list(const char*, const char* path, long long size, long time_stamp) {
    if (path == nullptr) return 0;
    preload::SpinGuard guard(&preload::g_media_lock);
    preload::AppendMediaLocked(path, size, time_stamp);
    return 0;
}

// Only logs the package; it starts nothing.
void game_preload(const char* pkg_name) {
    ALOGD("game_preload pkg_name:%s", pkg_name ? pkg_name : "(null)");
}

}  // extern "C"
