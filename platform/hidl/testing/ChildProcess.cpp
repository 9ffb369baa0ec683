// Forked children and pipe signals for tests.
#include <hidl/testing/ChildProcess.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>

namespace android {
namespace hardware {
namespace testing {

// Both stdio streams are flushed before fork so the child does not inherit pending output and
// print it a second time. The child leaves through _exit, so none of the parent's destructors or
// atexit handlers run in it.
ChildProcess::ChildProcess(std::function<int()> body) {
    fflush(stdout);
    fflush(stderr);
    mPid = fork();
    if (mPid == 0) _exit(body());
}

// Only a child that was forked and not yet reaped is killed and waited for; mStatus stays -1 until
// wait() has reaped it.
ChildProcess::~ChildProcess() {
    if (mPid > 0 && mStatus < 0) {
        kill();
        wait();
    }
}

void ChildProcess::kill(int sig) {
    if (mPid > 0 && mStatus < 0) ::kill(mPid, sig);
}

// The result is cached after the first reap. waitpid is retried on EINTR; any other failure
// returns -1 and leaves mStatus at -1. Example: a child ended by signal 9 gives 128 + 9 = 137.
int ChildProcess::wait() {
    if (mStatus >= 0) return mStatus;
    int status = 0;
    while (waitpid(mPid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    mStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return mStatus;
}

PipeSignal::PipeSignal() {
    // On failure both ends become -1 so later reads and writes fail instead of touching unrelated
    // descriptors.
    if (pipe2(mFds, O_CLOEXEC) != 0) mFds[0] = mFds[1] = -1;
}

PipeSignal::~PipeSignal() {
    close(mFds[0]);
    close(mFds[1]);
}

void PipeSignal::send(char c) {
    while (write(mFds[1], &c, 1) < 0 && errno == EINTR) {
    }
}

// Short writes are continued until the newline is out; a failed or zero-byte write drops the rest
// without a report.
void PipeSignal::sendLine(const std::string& line) {
    std::string text = line + "\n";
    size_t off = 0;
    while (off < text.size()) {
        ssize_t n = write(mFds[1], text.data() + off, text.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        off += static_cast<size_t>(n);
    }
}

// The timeout covers only poll; a read end whose writers have all closed polls readable, reads 0
// bytes and so also gives -1.
int PipeSignal::receive(int timeoutMs) {
    pollfd p{mFds[0], POLLIN, 0};
    int r;
    while ((r = poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    if (r != 1) return -1;
    unsigned char c;
    if (read(mFds[0], &c, 1) != 1) return -1;
    return c;
}

// Each byte gets the full timeout anew, so a whole line may take longer than timeoutMs; after a
// timeout *line keeps the partial line.
bool PipeSignal::receiveLine(std::string* line, int timeoutMs) {
    line->clear();
    for (;;) {
        int c = receive(timeoutMs);
        if (c < 0) return false;
        if (c == '\n') return true;
        line->push_back(static_cast<char>(c));
    }
}

}  // namespace testing
}  // namespace hardware
}  // namespace android
