/*
 * Implements the test side of the two handset sockets: a SOCK_SEQPACKET listener that serves one
 * sample reader at a time, a datagram socket that collects control requests, and a one-shot
 * datagram sender. Both socket classes get their descriptor from BindSocket, which maps nothing
 * itself but binds the already root-mapped path after making its directories and removing a stale
 * socket file. Open must succeed before the other calls do anything, and Open closes whatever the
 * object held before. SampleDevice keeps a listening fd and at most one client fd, and Send adopts
 * the newest pending connection before writing.
 */
#include <brain_testing/handset_sockets.h>

#include <errno.h>
#include <linux/sockios.h>
#include <platform/fs.h>
#include <platform/root.h>
#include <platform/wait_until.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace brain_testing {

namespace {

// The path has to fit in sun_path together with its NUL terminator, which the copy includes, so on
// Linux's 108-byte sun_path at most 107 characters are accepted.
bool MakeAddress(const std::string& path, sockaddr_un* addr) {
    if (path.size() >= sizeof(addr->sun_path)) return false;
    std::memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

int BindSocket(int type, const std::string& path) {
    sockaddr_un addr;
    if (!MakeAddress(path, &addr)) return -1;
    const size_t slash = path.rfind('/');
    // slash > 0 skips a path such as "/kt_ctl", whose parent would be the empty string.
    if (slash != std::string::npos && slash > 0) platform::MakeDirs(path.substr(0, slash));
    // A socket file left by an earlier run would make bind fail with EADDRINUSE, so it is removed
    // first; a missing file is not an error here.
    unlink(path.c_str());
    const int fd = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// An interrupted poll is retried with the full timeout again; a result with only POLLHUP or
// POLLERR set, and not the asked-for event, counts as false.
bool WaitFd(int fd, short events, int timeout_ms) {
    pollfd p{fd, events, 0};
    int n;
    do {
        n = poll(&p, 1, timeout_ms);
    } while (n < 0 && errno == EINTR);
    return n > 0 && (p.revents & events) != 0;
}

}  // namespace

bool SampleDevice::Open(const std::string& systemPath) {
    Close();
    path_ = platform::RootPath(systemPath);
    listenFd_ = BindSocket(SOCK_SEQPACKET, path_);
    if (listenFd_ < 0) return false;
    // A backlog of 4 lets a reader reconnect several times before Send gets round to accepting.
    if (listen(listenFd_, 4) != 0) {
        Close();
        return false;
    }
    return true;
}

// A newly accepted connection replaces the current client, whose fd is closed, so only the latest
// reader ever receives samples.
bool SampleDevice::acceptPending(int timeout_ms) {
    if (listenFd_ < 0 || !WaitFd(listenFd_, POLLIN, timeout_ms)) return false;
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return false;
    if (clientFd_ >= 0) close(clientFd_);
    clientFd_ = fd;
    return true;
}

bool SampleDevice::WaitForReader(int timeout_ms) {
    if (clientFd_ >= 0) return true;
    return acceptPending(timeout_ms);
}

bool SampleDevice::Send(const android::durazozavid::PERF_SAMPLE& sample) {
    // A reader that reconnected (its old connection ended) is waiting to be accepted.
    while (acceptPending(0)) {
    }
    if (clientFd_ < 0) return false;
    // MSG_NOSIGNAL turns a vanished reader into an error return instead of SIGPIPE; any failed or
    // short send drops the connection so the next Send can adopt a new one.
    const ssize_t n = send(clientFd_, &sample, sizeof(sample), MSG_NOSIGNAL);
    if (n == static_cast<ssize_t>(sizeof(sample))) return true;
    close(clientFd_);
    clientFd_ = -1;
    return false;
}

bool SampleDevice::WaitUntilRead(int timeout_ms) {
    // A record stays charged to the sender until the reader has received it, so an empty
    // output queue means every record was taken. The socket gives no event for that: poll.
    bool broken = false;
    const bool emptied = platform::WaitUntil(
        [&] {
            int queued = 0;
            // SIOCOUTQ reports the bytes the peer has not yet received; a missing client or a
            // failing ioctl ends the wait at once as broken.
            broken = clientFd_ < 0 || ioctl(clientFd_, SIOCOUTQ, &queued) != 0;
            return broken || queued == 0;
        },
        std::chrono::milliseconds(timeout_ms));
    return emptied && !broken;
}

void SampleDevice::DropReader() {
    if (clientFd_ >= 0) close(clientFd_);
    clientFd_ = -1;
}

void SampleDevice::Close() {
    DropReader();
    if (listenFd_ >= 0) {
        close(listenFd_);
        unlink(path_.c_str());
    }
    listenFd_ = -1;
}

bool ControlSocket::Open(const std::string& systemPath) {
    Close();
    path_ = platform::RootPath(systemPath);
    fd_ = BindSocket(SOCK_DGRAM, path_);
    if (fd_ < 0) return false;
    // Room for bursts of requests while the simulator sleeps between frames.
    const int size = 1 << 20;
    // The result is ignored, and the kernel may clamp the 1 MiB request; Open succeeds either way.
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    return true;
}

bool ControlSocket::WaitReadable(int64_t timeout_us) {
    if (fd_ < 0) return false;
    // Microseconds are rounded up to whole milliseconds, e.g. 1500 us waits 2 ms; zero or negative
    // means a non-blocking check.
    const int timeout_ms = timeout_us <= 0 ? 0 : static_cast<int>((timeout_us + 999) / 1000);
    return WaitFd(fd_, POLLIN, timeout_ms);
}

size_t ControlSocket::ReceiveAll(std::vector<std::string>* out) {
    size_t count = 0;
    char buffer[512];
    while (fd_ >= 0) {
        // A datagram longer than the 512-byte buffer is truncated to 512 bytes; the loop ends on
        // EAGAIN or any other error.
        const ssize_t n = recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (n < 0) break;
        out->emplace_back(buffer, static_cast<size_t>(n));
        ++count;
    }
    return count;
}

void ControlSocket::Close() {
    if (fd_ >= 0) {
        close(fd_);
        unlink(path_.c_str());
    }
    fd_ = -1;
}

// Uses a fresh unbound socket for each call; it fails when nothing is bound at the path or when
// fewer bytes than the whole text went out.
bool SendControlDatagram(const std::string& text, const std::string& systemPath) {
    sockaddr_un addr;
    if (!MakeAddress(platform::RootPath(systemPath), &addr)) return false;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const ssize_t n = sendto(fd, text.data(), text.size(), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    close(fd);
    return n == static_cast<ssize_t>(text.size());
}

}  // namespace brain_testing
