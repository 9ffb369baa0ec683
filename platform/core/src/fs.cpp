#define LOG_TAG "platform_fs"

#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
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

}  // namespace

int WriteFileAtomic(const std::string& path, const std::string& data, mode_t mode) {
    if (mode == kKeepMode) mode = ModeToKeep(path);
    std::string tmp = path + kTempMark + std::string(kTempRandom, 'X');
    int fd = mkostemp(&tmp[0], O_CLOEXEC);
    if (fd < 0) return -1;
    // Synced before the rename: otherwise a power cut can leave the new name on an empty file.
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, data.data(), data.size()) && fsync(fd) == 0;
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(tmp.c_str(), path.c_str()) == 0) {
        // The new contents are in place and every reader sees them: the write happened. Only
        // its survival of a power cut is in doubt, and some file systems cannot sync a folder.
        if (SyncParent(path) != 0) {
            ALOGW("%s replaced, but its folder could not be synced: %s", path.c_str(),
                  strerror(errno));
        }
        return 0;
    }
    if (ok) saved = errno;
    unlink(tmp.c_str());
    errno = saved;
    return -1;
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
        if (!IsWriteLeftover(entry->d_name)) continue;
        struct stat st;
        if (fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        if (unlinkat(dir_fd, entry->d_name, 0) == 0) ++removed;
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
