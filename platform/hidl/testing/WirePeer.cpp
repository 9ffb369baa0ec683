// A hand-driven peer of the transport for tests.
#include <hidl/testing/WirePeer.h>

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "Runtime.h"
#include "Socket.h"
#include "Wire.h"

namespace android {
namespace hardware {
namespace testing {

namespace {

namespace wire = ::android::hardware::details;

// The header is taken by value, so the caller's copy is untouched; every message built here gets
// the magic set and is exactly sizeof(MessageHeader) bytes.
std::string headerBytes(wire::MessageHeader h) {
    h.magic = wire::kMessageMagic;
    return std::string(reinterpret_cast<const char*>(&h), sizeof(h));
}

}  // namespace

// Socket names are parsed as a decimal pid, a dash and a hex token; entries that do not match,
// such as "." and "..", are skipped. If several entries carry the pid, the last one read wins, and
// 0 means none was found.
uint64_t WirePeer::tokenOf(pid_t pid) {
    DIR* dir = opendir(wire::socketDirectory().c_str());
    if (dir == nullptr) return 0;
    uint64_t token = 0;
    while (struct dirent* entry = readdir(dir)) {
        int entryPid = 0;
        uint64_t entryToken = 0;
        if (sscanf(entry->d_name, "%d-%" SCNx64, &entryPid, &entryToken) == 2 && entryPid == pid) {
            token = entryToken;
        }
    }
    closedir(dir);
    return token;
}

uint64_t WirePeer::ownToken() {
    return wire::Runtime::get().selfId().token;
}

// mFd stays -1 when no token is found or connectTo fails, which ok() then reports.
WirePeer::WirePeer(pid_t pid) {
    uint64_t token = tokenOf(pid);
    if (token == 0) return;
    int fd = wire::connectTo(wire::endpointPath(wire::PeerId{pid, token}));
    if (fd >= 0) mFd = fd;
}

WirePeer::~WirePeer() {
    if (mFd >= 0) close(mFd);
}

std::string WirePeer::hello(Kind kind, uint64_t token) {
    wire::MessageHeader h{};
    h.type = wire::kHello;
    h.code = kind == Kind::kCall ? wire::kCallConnection : wire::kControlConnection;
    h.arg = static_cast<uint64_t>(getpid());
    h.arg2 = token;
    return headerBytes(h);
}

std::string WirePeer::acquireFor(uint64_t target, uint32_t count, int32_t pid, uint64_t token) {
    wire::MessageHeader h{};
    h.type = wire::kAcquireFor;
    h.code = count;
    h.target = target;
    // The pid goes through uint32_t first, so a negative pid fills only the low 32 bits of arg
    // instead of sign-extending into all 64.
    h.arg = static_cast<uint64_t>(static_cast<uint32_t>(pid));
    h.arg2 = token;
    return headerBytes(h);
}

bool WirePeer::send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a send on a closed connection return an error instead of raising
        // SIGPIPE in the test process.
        ssize_t n = ::send(mFd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// POLLRDHUP reports the other side's shutdown of writing. If poll gives only POLLIN, a peek that
// returns 0 bytes means an orderly close, while pending data counts as not closed. A timeout or
// poll failure gives false.
bool WirePeer::waitClosed(int timeoutMs) {
    pollfd p{mFd, POLLIN | POLLRDHUP, 0};
    int n;
    do {
        n = poll(&p, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    char byte;
    return (p.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0 ||
           recv(mFd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
}

bool WirePeer::finish(int timeoutMs) {
    // Shutting down only the write side sends end-of-stream but keeps the socket readable, so the
    // other side can read all that was sent before it closes.
    shutdown(mFd, SHUT_WR);
    return waitClosed(timeoutMs);
}

}  // namespace testing
}  // namespace hardware
}  // namespace android
