// Opening below a trusted directory without following links (see platform/beneath.h).
#include "platform/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

// Resolution may not leave dirfd or pass through any symlink or proc magic link. Returns -1 with
// errno set, as syscall does.
int OpenBeneath(int dirfd, const std::string& relative, int flags, mode_t mode) {
    struct open_how how = {};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC | O_NOFOLLOW);
    // O_TMPFILE shares O_DIRECTORY's bit, so the whole mask is compared. The kernel rejects a
    // nonzero mode when no file is created.
    bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    how.mode = creates ? static_cast<uint64_t>(mode) : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(syscall(SYS_openat2, dirfd, relative.c_str(), &how, sizeof(how)));
}

int OpenBeneath(const std::string& base, const std::string& relative, int flags, mode_t mode) {
    int dirfd = open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) return -1;
    int fd = OpenBeneath(dirfd, relative, flags, mode);
    // close may overwrite errno, so the open's error is kept for the caller.
    int saved = errno;
    close(dirfd);
    errno = saved;
    return fd;
}

// Returns the part of path after dir and its slash, or empty when path is not strictly below dir.
// With dir "/a/", "/a/b/c" gives "b/c", while "/a", "/a/" and "/ab" give empty.
std::string PathBelow(const std::string& path, const std::string& dir) {
    size_t length = dir.size();
    if (length > 0 && dir[length - 1] == '/') --length;
    if (path.size() <= length + 1 || path.compare(0, length, dir, 0, length) != 0 ||
        path[length] != '/') {
        return std::string();
    }
    return path.substr(length + 1);
}

}  // namespace platform
