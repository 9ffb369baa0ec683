// Reading whole pieces from a stream (a socket, a pipe), optionally within a deadline, so
// that a peer sending a byte now and then cannot hold the reading thread.
//
// Deadlines are on the real monotonic clock (std::chrono::steady_clock), as poll() waits:
// a test's fake clock does not end them.
#pragma once

#include <chrono>
#include <cstddef>

namespace platform {

using Deadline = std::chrono::steady_clock::time_point;

// Waits until fd has input (or an error, which the next read reports). False when deadline
// passes first; less than a millisecond left counts as passed. Signals do not end the wait.
bool WaitReadable(int fd, Deadline deadline);

enum class ReadResult {
    kDone,      // all bytes arrived
    kTimedOut,  // the deadline passed first
    kEnd,       // the stream ended first
    kError,     // a read failed: errno tells why
};

// Reads exactly size bytes into buf, going on after signals and short reads. With a
// deadline, every wait for input ends there; without one (null) the reads block.
ReadResult ReadFully(int fd, void* buf, size_t size, const Deadline* deadline);

}  // namespace platform
