// Test support: a peer that speaks the transport's wire by hand, with no runtime behind it,
// so a test can play a process that sends what the runtime never would (a message a byte
// at a time, forged control messages, a made-up identity).
#pragma once

#include <sys/types.h>
#include <cstdint>
#include <string>

namespace android {
namespace hardware {
namespace testing {

class WirePeer {
  public:
    enum class Kind { kCall, kControl };

    // Connects to the endpoint of process pid (its socket under the current root); ok()
    // is false when it has none or refuses.
    explicit WirePeer(pid_t pid);
    ~WirePeer();
    WirePeer(const WirePeer&) = delete;
    WirePeer& operator=(const WirePeer&) = delete;

    bool ok() const { return mFd >= 0; }
    int fd() const { return mFd; }

    // The token of process pid, read from the name of its endpoint socket (0 when none).
    static uint64_t tokenOf(pid_t pid);
    // The token this process' own transport uses.
    static uint64_t ownToken();

    // The 48 bytes of a HELLO that names this process with `token`.
    static std::string hello(Kind kind, uint64_t token);
    // The 48 bytes of an ACQUIRE_FOR: `count` references to object `target` passed on to
    // the process (pid, token).
    static std::string acquireFor(uint64_t target, uint32_t count, int32_t pid, uint64_t token);

    // Sends all of bytes; false when the connection is gone.
    bool send(const std::string& bytes);
    // Waits up to timeoutMs for the other side to close the connection; true when it did.
    bool waitClosed(int timeoutMs);
    // Sends nothing more and waits up to timeoutMs until the other side has read everything
    // and closed the connection; true when it did.
    bool finish(int timeoutMs);

  private:
    int mFd = -1;
};

}  // namespace testing
}  // namespace hardware
}  // namespace android
