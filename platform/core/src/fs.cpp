#include "platform/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>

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

}  // namespace

int WriteFileAtomic(const std::string& path, const std::string& data, mode_t mode) {
    std::string tmp = path + ".tmp.XXXXXX";
    int fd = mkstemp(&tmp[0]);
    if (fd < 0) return -1;
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, data.data(), data.size());
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(tmp.c_str(), path.c_str()) == 0) return 0;
    if (ok) saved = errno;
    unlink(tmp.c_str());
    errno = saved;
    return -1;
}

ssize_t ReadFileBytes(const std::string& path, std::string* out, size_t max_bytes) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    out->assign(max_bytes, '\0');
    size_t got = 0;
    while (got < max_bytes) {
        ssize_t n = read(fd, &(*out)[got], max_bytes - got);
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
