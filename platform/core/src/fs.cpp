#define LOG_TAG "platform_fs"

#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <log/log.h>

namespace platform {

int MakeDirs(const std::string& dir, mode_t mode) {
    if (dir.empty()) {
        errno = ENOENT;
        return -1;
    }
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return 0;
        errno = ENOTDIR;
        return -1;
    }
    size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        if (MakeDirs(dir.substr(0, slash), mode) != 0) return -1;
    }
    if (mkdir(dir.c_str(), mode) != 0) {
        return errno == EEXIST ? 0 : -1;
    }
    // mkdir applies the umask; set the mode we meant.
    return chmod(dir.c_str(), mode);
}

namespace {

const char kTempMark[] = ".tmp.";
const size_t kTempRandom = 6;  // the XXXXXX that mkstemp fills in

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The mode of the regular file at path (a link is not followed: it is replaced, not its
// target), or 0644 when there is none.
mode_t ModeToKeep(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    return 0644;
}

// Syncs the directory that holds path, so that a rename into it survives a power cut.
int SyncParent(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int rc = fsync(fd);
    int saved = errno;
    close(fd);
    errno = saved;
    return rc;
}

// Creates path's temporary file "<path>.tmp.XXXXXX" and takes an exclusive lock on it, which
// tells RemoveWriteLeftovers in any handle or process that a live writer owns the file. A
// sweep that locked the file between its creation and our lock has removed it: then another
// is made. Returns the open descriptor, or -1 with errno set.
int CreateOwnedTemp(const std::string& path, std::string* tmp) {
    const int kAttempts = 8;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        *tmp = path + kTempMark + std::string(kTempRandom, 'X');
        int fd = mkostemp(&(*tmp)[0], O_CLOEXEC);
        if (fd < 0) return -1;
        int locked;
        do {
            locked = flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        // A file system without locks gives the sweep none either, so it removes nothing.
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
        close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// Whether name is "<something>.tmp.XXXXXX" as WriteFileAtomic makes its temporary files.
bool IsWriteLeftover(const char* name) {
    size_t length = strlen(name);
    size_t mark = strlen(kTempMark);
    if (length <= mark + kTempRandom) return false;
    const char* tail = name + length - kTempRandom - mark;
    if (strncmp(tail, kTempMark, mark) != 0) return false;
    for (const char* c = tail + mark; *c != '\0'; ++c) {
        if (!isalnum(static_cast<unsigned char>(*c))) return false;
    }
    return true;
}

// Removes the regular file name in dir_fd when no live writer holds its lock (a writer's lock
// goes with its process). The lock is held across the unlink, and the name must still be the
// file that was locked, so a file a writer has just made or renamed away is never removed.
bool RemoveIfOwnerless(int dir_fd, const char* name) {
    int fd = openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool removed = false;
    struct stat opened;
    struct stat named;
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
        named.st_ino == opened.st_ino) {
        removed = unlinkat(dir_fd, name, 0) == 0;
    }
    close(fd);
    return removed;
}

}  // namespace

int WriteFileAtomic(const std::string& path, const std::string& data, mode_t mode) {
    if (mode == kKeepMode) mode = ModeToKeep(path);
    std::string tmp;
    int fd = CreateOwnedTemp(path, &tmp);
    if (fd < 0) return -1;
    // Synced before the rename: otherwise a power cut can leave the new name on an empty file.
    // The descriptor, and with it the lock, is kept until the rename is done.
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, data.data(), data.size()) && fsync(fd) == 0 &&
              rename(tmp.c_str(), path.c_str()) == 0;
    int saved = errno;
    if (!ok) unlink(tmp.c_str());
    close(fd);
    if (!ok) {
        errno = saved;
        return -1;
    }
    // The new contents are in place and every reader sees them: the write happened. Only its
    // survival of a power cut is in doubt, and some file systems cannot sync a folder at all.
    if (SyncParent(path) != 0) {
        ALOGW("%s replaced, but its folder could not be synced: %s", path.c_str(), strerror(errno));
    }
    return 0;
}

int RemoveWriteLeftovers(const std::string& dir) {
    int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return -1;
    DIR* listing = fdopendir(dir_fd);
    if (listing == nullptr) {
        close(dir_fd);
        return -1;
    }
    int removed = 0;
    while (struct dirent* entry = readdir(listing)) {
        if (IsWriteLeftover(entry->d_name) && RemoveIfOwnerless(dir_fd, entry->d_name)) ++removed;
    }
    closedir(listing);
    return removed;
}

ssize_t ReadFileBytes(const std::string& path, std::string* out, size_t max_bytes) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    // The buffer starts at the file's size (one more, to see the end) and grows only for a
    // file that grows meanwhile: filling max_bytes up front costs a large limit every read.
    struct stat st;
    size_t want = 4096;
    if (fstat(fd, &st) == 0 && st.st_size > 0) want = static_cast<size_t>(st.st_size) + 1;
    out->assign(want < max_bytes ? want : max_bytes, '\0');
    size_t got = 0;
    while (got < max_bytes) {
        if (got == out->size())
            out->resize(out->size() * 2 < max_bytes ? out->size() * 2 : max_bytes);
        ssize_t n = read(fd, &(*out)[got], out->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int saved = errno;
            close(fd);
            errno = saved;
            return -1;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    out->resize(got);
    return static_cast<ssize_t>(got);
}

int RemoveTree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : -1;
    if (!S_ISDIR(st.st_mode)) return unlink(path.c_str());
    int result = 0;
    if (DIR* dir = opendir(path.c_str())) {
        while (struct dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (RemoveTree(path + "/" + name) != 0) result = -1;
        }
        closedir(dir);
    } else {
        result = -1;
    }
    if (rmdir(path.c_str()) != 0) result = -1;
    return result;
}

}  // namespace platform
