// AF_UNIX sockets and whole messages.
#include "Socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <hwbinder/Parcel.h>
#include <platform/read_fully.h>
#include <platform/root.h>

namespace android {
namespace hardware {
namespace details {

namespace {

constexpr mode_t kDirectoryMode = 0770;
constexpr mode_t kParentMode = 0755;
constexpr mode_t kSocketMode = 0660;

// mkdir then chmod: the mode must not depend on the process' umask.
int makeDirectory(const std::string& path, mode_t mode) {
    // An existing path is accepted here; the stat below checks that it is a directory.
    if (mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return -errno;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return -errno;
    if (!S_ISDIR(st.st_mode)) return -ENOTDIR;
    // Only a directory this process owns is changed, and only when its permission bits (07777 also
    // keeps setuid, setgid and sticky) differ from mode; a directory owned by another user is left
    // as it is.
    if (st.st_uid == geteuid() && (st.st_mode & 07777) != mode && chmod(path.c_str(), mode) != 0) {
        return -errno;
    }
    return 0;
}

bool fillAddress(const std::string& path, sockaddr_un* addr, socklen_t* len) {
    memset(addr, 0, sizeof(*addr));
    addr->sun_family = AF_UNIX;
    // sun_path needs room for the terminating NUL, so a path of exactly sizeof(sun_path)
    // characters is refused.
    if (path.size() >= sizeof(addr->sun_path)) return false;
    memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    *len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

}  // namespace

std::string socketDirectory() {
    return platform::RootPath("/dev/hwbinder");
}

status_t ensureSocketDirectory() {
    std::string dir = socketDirectory();
    // Parents that do not exist yet are made like /dev itself; existing ones are left alone.
    for (size_t slash = dir.find('/', 1); slash != std::string::npos;
         slash = dir.find('/', slash + 1)) {
        std::string parent = dir.substr(0, slash);
        struct stat st;
        if (stat(parent.c_str(), &st) == 0) continue;
        int err = makeDirectory(parent, kParentMode);
        if (err != 0) return err;
    }
    return makeDirectory(dir, kDirectoryMode);
}

int listenAt(const std::string& path) {
    sockaddr_un addr;
    socklen_t len;
    if (!fillAddress(path, &addr, &len)) return -ENAMETOOLONG;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -errno;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
        if (errno != EADDRINUSE) {
            int err = -errno;
            close(fd);
            return err;
        }
        // Someone listening keeps the name; a leftover of a dead process is replaced.
        int probe = connectTo(path);
        if (probe >= 0) {
            close(probe);
            close(fd);
            return -EADDRINUSE;
        }
        // The failed probe means nothing accepts at path, so the file is removed and bind is tried
        // once more.
        unlink(path.c_str());
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
            int err = -errno;
            close(fd);
            return err;
        }
    }
    // chmod sets kSocketMode whatever the umask is; on a chmod or listen failure the socket file
    // is removed so no dead name is left behind.
    if (chmod(path.c_str(), kSocketMode) != 0 || listen(fd, 128) != 0) {
        int err = -errno;
        close(fd);
        unlink(path.c_str());
        return err;
    }
    return fd;
}

int connectTo(const std::string& path) {
    sockaddr_un addr;
    socklen_t len;
    if (!fillAddress(path, &addr, &len)) return -ENAMETOOLONG;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -errno;
    // On EINTR connect is retried on the same socket.
    while (connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
        if (errno == EINTR) continue;
        int err = -errno;
        close(fd);
        return err;
    }
    return fd;
}

bool peerCredentials(int fd, pid_t* pid, uid_t* uid) {
    ucred cred;
    socklen_t len = sizeof(cred);
    // SO_PEERCRED reports the peer's credentials as they were when the connection was made.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    *pid = cred.pid;
    *uid = cred.uid;
    return true;
}

status_t sendMessage(int fd, MessageHeader header, const void* body, size_t bodySize,
                     const int* fds, size_t fdCount) {
    // fdCount is capped so that the descriptors fit in the fixed control buffer below.
    if (bodySize > UINT32_MAX || fdCount > Parcel::kMaxFds) return BAD_VALUE;
    header.magic = kMessageMagic;
    header.bodySize = static_cast<uint32_t>(bodySize);
    header.fdCount = static_cast<uint32_t>(fdCount);

    iovec iov[2] = {{&header, sizeof(header)}, {const_cast<void*>(body), bodySize}};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * Parcel::kMaxFds)];
    msghdr msg{};
    msg.msg_iov = iov;
    // An empty body leaves out the second iovec.
    msg.msg_iovlen = bodySize ? 2 : 1;
    if (fdCount) {
        msg.msg_control = control;
        msg.msg_controllen = CMSG_SPACE(sizeof(int) * fdCount);
        cmsghdr* cmsg = CMSG_FIRSTHDR(&msg);
        cmsg->cmsg_level = SOL_SOCKET;
        cmsg->cmsg_type = SCM_RIGHTS;
        cmsg->cmsg_len = CMSG_LEN(sizeof(int) * fdCount);
        memcpy(CMSG_DATA(cmsg), fds, sizeof(int) * fdCount);
    }

    size_t total = sizeof(header) + bodySize;
    size_t sent = 0;
    while (sent < total) {
        // MSG_NOSIGNAL makes a closed peer fail with EPIPE, returned as DEAD_OBJECT, instead of
        // raising SIGPIPE.
        ssize_t n = sendmsg(fd, &msg, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return DEAD_OBJECT;
        }
        sent += static_cast<size_t>(n);
        // The descriptors went with the first bytes; what is left is plain data.
        msg.msg_control = nullptr;
        msg.msg_controllen = 0;
        size_t skip = static_cast<size_t>(n);
        // Skips the iovecs sent in full, then trims the one sent in part: when n covers the header
        // and 3 body bytes, the header iovec is dropped and the body iovec starts 3 bytes in.
        while (msg.msg_iovlen > 0 && skip >= msg.msg_iov[0].iov_len) {
            skip -= msg.msg_iov[0].iov_len;
            ++msg.msg_iov;
            --msg.msg_iovlen;
        }
        if (msg.msg_iovlen > 0) {
            msg.msg_iov[0].iov_base = static_cast<char*>(msg.msg_iov[0].iov_base) + skip;
            msg.msg_iov[0].iov_len -= skip;
        }
    }
    return OK;
}

Message::~Message() {
    for (int fd : fds) close(fd);
}

std::vector<int> Message::takeFds() {
    std::vector<int> out;
    out.swap(fds);
    return out;
}

namespace {

// The end of one message's time: unset until its first byte has arrived.
class MessageDeadline {
  public:
    explicit MessageDeadline(int timeoutMs) : mTimeoutMs(timeoutMs) {}

    void firstByteArrived() {
        if (mTimeoutMs >= 0 && !mStarted) {
            mStarted = true;
            mEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(mTimeoutMs);
        }
    }
    // The deadline of the waits for input, or null: blocking reads wait for the first byte.
    const platform::Deadline* end() const { return mStarted ? &mEnd : nullptr; }
    // Waits until fd has input; false when the deadline passes first.
    bool waitReadable(int fd) const { return !mStarted || platform::WaitReadable(fd, mEnd); }

  private:
    int mTimeoutMs;
    bool mStarted = false;
    platform::Deadline mEnd;
};

}  // namespace

status_t receiveMessage(int fd, Message* out, size_t maxBody, int messageTimeoutMs) {
    // Descriptors left in out by a previous message are closed, so reusing a Message leaks none.
    for (int old : out->fds) close(old);
    out->fds.clear();
    out->body.reset();

    // One limit for the whole message, so a peer that sends a byte now and then cannot
    // hold the reading thread.
    MessageDeadline deadline(messageTimeoutMs);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * Parcel::kMaxFds)];
    char* p = reinterpret_cast<char*>(&out->header);
    size_t got = 0;
    bool truncated = false;
    while (got < sizeof(MessageHeader)) {
        // Before the first byte this returns true without waiting, so recvmsg blocks; after it,
        // each read waits only until the message deadline.
        if (!deadline.waitReadable(fd)) return TIMED_OUT;
        iovec iov{p + got, sizeof(MessageHeader) - got};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof(control);
        // The header may arrive over several reads, and the descriptors are collected from each of
        // them; MSG_CMSG_CLOEXEC marks them close-on-exec.
        ssize_t n = recvmsg(fd, &msg, MSG_CMSG_CLOEXEC);
        // Zero bytes mean the peer closed the stream, even in the middle of a header.
        if (n == 0) return DEAD_OBJECT;
        if (n < 0) {
            if (errno == EINTR) continue;
            return DEAD_OBJECT;
        }
        deadline.firstByteArrived();
        // A truncated control message means descriptors were lost; the message is rejected once
        // the header is complete.
        if (msg.msg_flags & MSG_CTRUNC) truncated = true;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
            // The count comes from the payload length: a cmsg_len of CMSG_LEN(3 * sizeof(int))
            // gives 3 descriptors.
            size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            const int* received = reinterpret_cast<const int*>(CMSG_DATA(c));
            for (size_t i = 0; i < count; ++i) {
                int rfd;
                memcpy(&rfd, received + i, sizeof(int));
                out->fds.push_back(rfd);
            }
        }
        got += static_cast<size_t>(n);
    }
    const MessageHeader& h = out->header;
    // On rejection the descriptors already received stay in out and are closed by its destructor
    // or by the next call.
    if (truncated || h.magic != kMessageMagic || h.bodySize > maxBody ||
        h.fdCount != out->fds.size()) {
        return BAD_VALUE;
    }
    if (h.bodySize > 0) {
        // The body is allocated in 8-byte words, rounded up: a bodySize of 13 takes 2 words, which
        // is 16 bytes.
        out->body.reset(new uint64_t[(h.bodySize + 7) / 8]);
        // The header's bytes have arrived, so end() is set whenever a timeout was given, and the
        // body read stops at the same deadline.
        switch (platform::ReadFully(fd, out->body.get(), h.bodySize, deadline.end())) {
            case platform::ReadResult::kDone:
                break;
            case platform::ReadResult::kTimedOut:
                return TIMED_OUT;
            case platform::ReadResult::kEnd:
            case platform::ReadResult::kError:
                return DEAD_OBJECT;
        }
    }
    return OK;
}

}  // namespace details
}  // namespace hardware
}  // namespace android
