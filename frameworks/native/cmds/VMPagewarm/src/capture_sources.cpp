// Where capture candidates come from: the process's open descriptors and the
// package's directories.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app_paths.h"
#include "capture_filter.h"
#include "capture_job.h"
#include "trace.h"
#include "wall_clock.h"

namespace preload {
namespace {

// Longer paths are skipped, and with them the whole subtree below. The readlink buffer gets one
// extra byte for the terminator.
constexpr size_t kMaxPath = 4096;

// Rules shared by both sources: the ".apk" rule, then the filter list.
bool PassesRules(const CaptureJob& job, const char* path) {
    // The ".apk" rule runs first and the filter list second. Both look only at the path string.
    return PassesApkRule(path, job.pkg_name, job.code_path) && PassesFilterList(path);
}

// Walks an open folder: every entry is opened relative to it without following a link,
// so a link inside the app's folders leads nowhere.
void WalkOpenDir(CaptureJob& job, DIR* dir, const std::string& dir_path) {
    // Recursion goes as deep as the folder tree. Entries whose d_type is neither DT_DIR nor DT_REG
    // are skipped, and that includes links and DT_UNKNOWN.
    while (struct dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        std::string path = dir_path + "/" + entry->d_name;
        if (path.size() >= kMaxPath) continue;
        if (entry->d_type == DT_DIR) {
            int sub_fd =
                openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub_fd < 0) continue;
            // On success fdopendir takes over sub_fd and closedir releases it. On failure the
            // descriptor is still ours, so it is closed here.
            if (DIR* sub = fdopendir(sub_fd)) {
                WalkOpenDir(job, sub, path);
                closedir(sub);
            } else {
                close(sub_fd);
            }
        } else if (entry->d_type == DT_REG) {
            int fd = openat(dirfd(dir), entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) continue;
            struct stat st;
            // S_ISREG is checked again on the opened file, because d_type comes from the directory
            // entry. The one-page minimum is tested before the string rules.
            if (fstat(fd, &st) == 0 && st.st_size >= 4096 && PassesRules(job, path.c_str()) &&
                S_ISREG(st.st_mode)) {
                AdmitCandidate(job, path.c_str(), st.st_size, WalkTimeStamp(path.c_str(), st));
            }
            close(fd);
        }
    }
}

}  // namespace

void TakeSnapshot(CaptureJob& job) {
    ScopedTrace trace("GetSnapSthot");
    char fd_dir[64];
    snprintf(fd_dir, sizeof(fd_dir), "/proc/%d/fd", job.pid);
    DIR* dir = opendir(fd_dir);
    if (dir == nullptr) return;
    // "." and ".." pass lstat, but readlink fails on them, so they drop out.
    while (struct dirent* entry = readdir(dir)) {
        std::string link = std::string(fd_dir) + "/" + entry->d_name;
        struct stat st;
        if (lstat(link.c_str(), &st) != 0) continue;
        // The time is taken per entry, so each candidate's stamp is measured from job.start_ms.
        int64_t now_ms = WallClockMs();
        char target[kMaxPath + 1];
        ssize_t len = readlink(link.c_str(), target, kMaxPath);
        if (len < 0) continue;
        target[len] = '\0';
        if (!PassesRules(job, target)) continue;
        // Targets that do not stat, such as descriptors with no file behind them, are dropped
        // here. The rules were already checked on the raw target, not on the rewritten path.
        if (stat(target, &st) != 0) continue;
        std::string path = RewriteEmulatedStorage(target);
        // The rewritten path must exist on its own and be a regular file.
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        AdmitCandidate(job, path.c_str(), st.st_size, now_ms - job.start_ms);
    }
    closedir(dir);
}

int WalkPackageDir(CaptureJob& job, const std::string& dir_path) {
    // OpenAppPath refuses links below the app folder bases. fdopendir then owns fd, and closedir
    // closes it.
    int fd = OpenAppPath(dir_path, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return -1;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return -1;
    }
    WalkOpenDir(job, dir, dir_path);
    closedir(dir);
    return 0;
}

}  // namespace preload
