/*
 * Routes each descriptor either to the kernel or to a simulator socket, chosen once at open time.
 * OpenDevice connects when the resolved path is a socket and records the descriptor in gSimulated;
 * otherwise it opens the file. DeviceIoctl checks that record on every call. Reconnect swaps a
 * fresh connection in under the recorded number, so the entry stays valid until CloseDevice
 * removes it.
 */
#include "kestrel/kt_device.h"

#include <errno.h>
#include <fcntl.h>
#include <platform/root.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace kestrel {

namespace {

// 100 ms, which is under the one-second limit of timespec's nanosecond field.
constexpr long kReconnectPauseNs = 100 * 1000 * 1000;

// Simulated devices: descriptor -> resolved socket path, for reconnection.
std::mutex gMutex;
std::map<int, std::string> gSimulated;

int ConnectSeqpacket(const std::string& path) {
    sockaddr_un addr{};
    // The check keeps room for the terminating zero that is copied below.
    if (path.size() >= sizeof(addr.sun_path)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        // close may overwrite errno, and the caller needs the value connect set.
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

bool SimulatedPath(int fd, std::string* path) {
    // The path is copied out under the lock, so the blocking recv runs without holding it.
    std::lock_guard<std::mutex> lock(gMutex);
    const auto it = gSimulated.find(fd);
    if (it == gSimulated.end()) return false;
    *path = it->second;
    return true;
}

// Puts a fresh connection behind `fd`; pauses when the simulator is not there.
void Reconnect(int fd, const std::string& path) {
    const int fresh = ConnectSeqpacket(path);
    if (fresh >= 0) {
        // dup3 replaces the ended socket behind fd while keeping its number, so the gSimulated
        // entry still applies and fresh is no longer needed.
        dup3(fresh, fd, O_CLOEXEC);
        close(fresh);
        return;
    }
    const timespec pause{0, kReconnectPauseNs};
    nanosleep(&pause, nullptr);
}

}  // namespace

int OpenDevice(const char* path, int flags) {
    const std::string resolved = platform::RootPath(path);
    struct stat st {};
    // Only a real file uses flags; the socket is connected regardless of them.
    if (stat(resolved.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        const int fd = ConnectSeqpacket(resolved);
        if (fd < 0) return -1;
        std::lock_guard<std::mutex> lock(gMutex);
        gSimulated[fd] = resolved;
        return fd;
    }
    return open(resolved.c_str(), flags | O_CLOEXEC);
}

int DeviceIoctl(int fd, unsigned long request, void* arg) {
    std::string path;
    if (!SimulatedPath(fd, &path)) return ioctl(fd, request, arg);
    const size_t size = _IOC_SIZE(request);
    if (_IOC_DIR(request) != _IOC_READ || size == 0 || arg == nullptr) {
        errno = EINVAL;
        return -1;
    }
    ssize_t n;
    do {
        // MSG_TRUNC reports a longer record's real length, so it fails as a short one does.
        n = recv(fd, arg, size, MSG_TRUNC);
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(size)) return 0;
    // A record of the wrong size keeps the connection, so the next record can still succeed.
    if (n == 0 || (n < 0 && (errno == ECONNRESET || errno == ENOTCONN))) Reconnect(fd, path);
    errno = EIO;
    return -1;
}

int CloseDevice(int fd) {
    {
        std::lock_guard<std::mutex> lock(gMutex);
        // The entry is erased before close, so a reused descriptor number cannot inherit this
        // socket path.
        gSimulated.erase(fd);
    }
    return close(fd);
}

}  // namespace kestrel
