/*
 * Implements the cutils local-socket helpers over AF_UNIX. MakeAddress turns a name and namespace
 * into an address, rerooting reserved and file-system names through RootPath. The server and
 * client calls then create a close-on-exec socket and bind or connect it.
 * android_get_control_socket takes a descriptor number from an environment variable named by the
 * prefix plus the name, and accepts it only when it names a socket. Failures return -1, and Fail
 * keeps errno intact across the close.
 */
#include <cutils/sockets.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fs.h"
#include "platform/root.h"

namespace {

// Fills addr for name in namespace ns. For file-system names, *path receives the path.
bool MakeAddress(const char* name, int ns, sockaddr_un* addr, socklen_t* len, std::string* path) {
    memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    if (name == nullptr || *name == '\0') {
        errno = EINVAL;
        return false;
    }
    std::string where;
    switch (ns) {
        case ANDROID_SOCKET_NAMESPACE_ABSTRACT:
            // An abstract address begins with a zero byte that the memset already wrote, so the
            // name plus that byte must fit. No terminator is stored, and the length counts exactly
            // 1 + strlen: "foo" gives offsetof + 4.
            if (strlen(name) + 1 > sizeof(addr->sun_path)) {
                errno = ENAMETOOLONG;
                return false;
            }
            memcpy(addr->sun_path + 1, name, strlen(name));
            *len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + strlen(name));
            return true;
        case ANDROID_SOCKET_NAMESPACE_RESERVED:
            // Reserved names are one component under ANDROID_SOCKET_DIR, so a slash is refused.
            if (strchr(name, '/') != nullptr) {
                errno = EINVAL;
                return false;
            }
            where = platform::RootPath(std::string(ANDROID_SOCKET_DIR) + "/" + name);
            break;
        case ANDROID_SOCKET_NAMESPACE_FILESYSTEM:
            where = platform::RootPath(name);
            break;
        default:
            errno = EINVAL;
            return false;
    }
    // Uses >= to leave room for the terminator, which is copied with the path.
    if (where.size() >= sizeof(addr->sun_path)) {
        errno = ENAMETOOLONG;
        return false;
    }
    memcpy(addr->sun_path, where.c_str(), where.size() + 1);
    *len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + where.size() + 1);
    *path = where;
    return true;
}

// close may overwrite errno, so the errno of the call that failed is saved and restored.
int Fail(int fd) {
    int saved = errno;
    close(fd);
    errno = saved;
    return -1;
}

}  // namespace

extern "C" {

int android_get_control_socket(const char* name) {
    if (name == nullptr) return -1;
    const char* text = getenv((std::string(ANDROID_SOCKET_ENV_PREFIX) + name).c_str());
    if (text == nullptr || *text == '\0') return -1;
    char* end = nullptr;
    errno = 0;
    long fd = strtol(text, &end, 10);
    // The whole value must be decimal and within int range: "3x" is rejected.
    if (errno != 0 || *end != '\0' || fd < 0 || fd > 0x7fffffff) return -1;
    struct stat st;
    // The descriptor must be open and a socket, otherwise -1.
    if (fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) return -1;
    return static_cast<int>(fd);
}

int socket_local_server(const char* name, int ns, int type) {
    sockaddr_un addr;
    socklen_t len = 0;
    std::string path;
    if (!MakeAddress(name, ns, &addr, &len, &path)) return -1;
    if (ns == ANDROID_SOCKET_NAMESPACE_RESERVED) {
        // Only the reserved namespace gets its folder created. The result is ignored, and a
        // missing folder surfaces as a bind failure.
        platform::MakeDirs(path.substr(0, path.find_last_of('/')), 0755);
    }
    int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Removes whatever file is at the path, such as a socket left by an earlier server, because
    // bind fails on an existing path.
    if (!path.empty()) unlink(path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) return Fail(fd);
    // bind applies the umask; nobody can connect before listen, so fixing the mode now
    // leaves no window with a wider one.
    if (!path.empty() && chmod(path.c_str(), 0660) != 0) return Fail(fd);
    // Datagram sockets skip listen. The stream and seqpacket backlog is 4.
    if ((type == SOCK_STREAM || type == SOCK_SEQPACKET) && listen(fd, 4) != 0) return Fail(fd);
    return fd;
}

int socket_local_client(const char* name, int ns, int type) {
    sockaddr_un addr;
    socklen_t len = 0;
    std::string path;
    if (!MakeAddress(name, ns, &addr, &len, &path)) return -1;
    int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // The client creates no folders and unlinks nothing. It only connects to an existing address.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) return Fail(fd);
    return fd;
}

}  // extern "C"
