// The serving side of the transport: the thread pool that accepts connections on the
// process' listening socket and runs incoming transactions.
//
// Every pool thread waits on one shared epoll set in which each connection is armed for
// one message at a time, so one connection's transactions run in order, and at most as many
// transactions run at once as the pool has threads.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <mutex>

#include <utils/Errors.h>

#include "Runtime.h"

namespace android {
namespace hardware {
namespace details {

class Server {
  public:
    Server();

    status_t configure(size_t maxThreads, bool callerJoins);
    size_t maxThreads();
    // Starts the pool's own threads once.
    void start();
    // Serves on the calling thread forever.
    [[noreturn]] void join();

    // Adds the listening socket to the pool's set (the runtime calls it once).
    void setListenFd(int fd);

    void collectFds(std::vector<int>* fds);

    // For tests: true while a connection waits to be accepted or holds unread input, that
    // is while work waits for a free pool thread.
    bool hasWaitingInput();

  private:
    struct Connection {
        // Held while a pool thread serves the connection. The one-shot epoll arming already
        // hands a connection to one thread at a time; the lock states it for the reader
        // (and for ThreadSanitizer, which does not see the kernel's ordering).
        std::mutex lock;
        int fd = -1;
        bool isListener = false;
        uint32_t kind = 0;
        PeerId peer;
        pid_t pid = -1;
        uid_t uid = static_cast<uid_t>(-1);
        bool reportedForgery = false;  // one log line per connection, not one per message
    };

    [[noreturn]] void loop();
    void spawnLocked(size_t count);
    void ensureEpollLocked();
    void accept(Connection* listener);
    // Serves one message; false when the connection is finished.
    bool serve(Connection* conn);
    void serveTransaction(Connection* conn, Message& message);
    void rearm(Connection* conn);
    void closeConnection(Connection* conn);

    const int mMessageTimeoutMs;
    std::mutex mLock;
    int mEpoll = -1;
    Connection* mListener = nullptr;
    std::vector<Connection*> mRetiredListeners;  // kept: a pool thread may still hold one
    size_t mMaxThreads = 0;
    bool mConfigured = false;
    bool mCallerJoins = false;
    bool mStarted = false;
    std::vector<int> mOpenFds;  // for the child after fork
    // The accepted connections still open. Besides this list only the epoll set (in the
    // kernel) points at them, which a leak checker cannot see.
    std::vector<Connection*> mConnections;
};

}  // namespace details
}  // namespace hardware
}  // namespace android
