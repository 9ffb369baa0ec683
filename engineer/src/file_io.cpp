// Implements the file helpers used by all the storage code. Every open resolves the path under the
// platform root and adds O_CLOEXEC, and ScopedFd closes the descriptor on each return. Reads make
// a single read call, while writes go through seekAndWrite and writeFully, which loops until every
// byte is written. The auto-create variant also applies the mode and syncs; appendLineAndSync
// works on a descriptor that the caller keeps.
#define LOG_TAG "VurnEngineerService"

#include "file_io.h"

#include <fcntl.h>
#include <log/log.h>
#include <platform/root.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "scoped_fd.h"

namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation {

namespace {

// Failures log the system path, not the resolved one.
int openLogged(const std::string& path, int flags, mode_t mode = 0) {
    int fd = ::open(platform::RootPath(path).c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) ALOGD("open %s failed! err:%s", path.c_str(), strerror(errno));
    return fd;
}

// Writes all of `data` at `offset`; `length` or -1 (logged).
int seekAndWrite(int fd, int32_t offset, const void* data, size_t length) {
    if (::lseek(fd, offset, SEEK_SET) < 0) {
        ALOGD("lseek failed! size:%d", -1);
        return -1;
    }
    if (!writeFully(fd, data, length)) {
        ALOGD("write failed! size:%d", -1);
        return -1;
    }
    ALOGD("write %d bytes", static_cast<int>(length));
    return static_cast<int>(length);
}

}  // namespace

// EINTR is retried, and a return of 0 counts as failure so the loop cannot spin. Example: a
// 100-byte write that returns 60 is followed by a write of 40.
bool writeFully(int fd, const void* data, size_t length) {
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = ::write(fd, p, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

int readInterface(const std::string& path, int32_t offset, void* buffer, size_t size) {
    int fd = openLogged(path, O_RDONLY);
    if (fd < 0) return -1;
    ScopedFd closer(fd);
    if (::lseek(fd, offset, SEEK_SET) < 0) {
        ALOGD("read failed! size:%d", -1);
        return -1;
    }
    ssize_t n;
    // Only interrupted reads are retried; one successful read is returned as is, so the count may
    // be short.
    do {
        n = ::read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        ALOGD("read no content! size:%d", -1);
        return -1;
    }
    return static_cast<int>(n);
}

int writeInterface(const std::string& path, int32_t offset, const void* data, size_t length) {
    int fd = openLogged(path, O_WRONLY);
    if (fd < 0) return -1;
    ScopedFd closer(fd);
    return seekAndWrite(fd, offset, data, length);
}

int writeInterfaceAutoCreate(const std::string& path, int32_t offset, const void* data,
                             size_t length, mode_t mode) {
    ::umask(0);
    // The umask of 0 set just before this makes `mode` apply unmasked on creation; the change is
    // process-wide.
    int fd = openLogged(path, O_WRONLY | O_CREAT, mode);
    if (fd < 0) return -1;
    ScopedFd closer(fd);
    // Also applies `mode` to an existing file; a failure here is only logged.
    int ret = ::fchmod(fd, mode);
    ALOGD("chmod result ret = %d", ret);
    if (seekAndWrite(fd, offset, data, length) < 0) return -1;
    // A failed sync is reported as failure even though the bytes were written.
    if (::fsync(fd) != 0) {
        ALOGD("fsync %s failed! err:%s", path.c_str(), strerror(errno));
        return -1;
    }
    return static_cast<int>(length);
}

int appendLineAndSync(int fd, const void* data, size_t length) {
    // A failed seek is only logged; the caller's descriptor is meant to be opened for appending.
    if (::lseek(fd, 0, SEEK_END) < 0) ALOGD("lseek failed! size:%d", -1);
    static const char kLineBreak = '\n';
    if (!writeFully(fd, data, length) || !writeFully(fd, &kLineBreak, 1)) {
        ALOGD("write failed! size:%d", -1);
        return -1;
    }
    if (::fsync(fd) != 0) {
        ALOGD("fsync failed! err:%s", strerror(errno));
        return -1;
    }
    // Returns 1, not a byte count.
    return 1;
}

}  // namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation
