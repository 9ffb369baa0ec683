// AF_UNIX stream sockets of the transport: connecting, listening, and whole messages with
// their file descriptors. No function here raises SIGPIPE.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <utils/Errors.h>

#include "Wire.h"

namespace android {
namespace hardware {
namespace details {

// The directory of the process sockets (created 0770 with parents 0755 when missing).
std::string socketDirectory();
status_t ensureSocketDirectory();

// A listening socket bound at path (mode 0660); -errno on failure. A stale socket file at
// path (nobody listening) is replaced.
int listenAt(const std::string& path);
// A connected socket, or -errno (-ENOENT, -ECONNREFUSED ... when nobody listens).
int connectTo(const std::string& path);

// Credentials of the peer of a connected socket.
bool peerCredentials(int fd, pid_t* pid, uid_t* uid);

// Sends header (with bodySize and fdCount filled from the arguments), body and fds as one
// message. OK, or DEAD_OBJECT when the peer is gone.
status_t sendMessage(int fd, MessageHeader header, const void* body, size_t bodySize,
                     const int* fds, size_t fdCount);

// A received message. The body is 8-byte aligned; fds are owned by the message.
struct Message {
    MessageHeader header{};
    std::unique_ptr<uint64_t[]> body;
    std::vector<int> fds;

    Message() = default;
    Message(Message&&) = default;
    Message& operator=(Message&&) = default;
    ~Message();
    // Hands the descriptors over (the message no longer closes them).
    std::vector<int> takeFds();
};

// Reads one whole message. OK; DEAD_OBJECT at the end of the stream or on an error;
// BAD_VALUE for a malformed header or a body above maxBody; TIMED_OUT when messageTimeoutMs
// (not negative) passed between the message's first byte and its last. After an error the
// connection is unusable. The wait for the first byte has no limit.
status_t receiveMessage(int fd, Message* out, size_t maxBody, int messageTimeoutMs = -1);

}  // namespace details
}  // namespace hardware
}  // namespace android
