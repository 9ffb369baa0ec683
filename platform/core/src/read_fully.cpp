// Whole reads within a deadline (see platform/read_fully.h).
#include "platform/read_fully.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

// Recomputes the time left on every pass, so an interrupted poll does not stretch the wait. The
// time left is truncated to milliseconds, so less than 1 ms left counts as expired.
bool WaitReadable(int fd, Deadline deadline) {
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left.count()));
        if (ready > 0) return true;
        // Any other poll error returns true, so the following read reports it.
        if (ready < 0 && errno != EINTR) return true;  // the read reports the error
    }
}

// Loops until size bytes arrive. With a null deadline each read blocks for as long as it takes. On
// kTimedOut, kEnd or kError the bytes already read stay in buf, but their count is not returned.
ReadResult ReadFully(int fd, void* buf, size_t size, const Deadline* deadline) {
    auto* bytes = static_cast<char*>(buf);
    size_t got = 0;
    while (got < size) {
        if (deadline != nullptr && !WaitReadable(fd, *deadline)) return ReadResult::kTimedOut;
        ssize_t n = read(fd, bytes + got, size - got);
        // End of file before size bytes gives kEnd, even after a partial read.
        if (n == 0) return ReadResult::kEnd;
        if (n < 0) {
            if (errno == EINTR) continue;
            return ReadResult::kError;
        }
        got += static_cast<size_t>(n);
    }
    return ReadResult::kDone;
}

}  // namespace platform
