// The transport's process-wide state: this process' identity and endpoint, the objects it
// exports and who holds references to them, the remote endpoints and proxies it knows, the
// death-watch thread and the thread pool.
//
// Reference counting across processes: when this process sends a reference to one of its
// objects, it credits the receiving process with one reference before the bytes leave;
// when it passes on a reference to a third process' object it sends that owner an
// ACQUIRE_FOR first. The receiver adds every reference it gets to its proxy, and the proxy
// gives them all back (RELEASE) when it goes away. An exported object stays alive while any
// peer's count is not zero (a count may dip below zero while an ACQUIRE_FOR is still on its
// way); a peer's counts are dropped when that process ends (watched with a pidfd).
//
// After fork() the child starts with a fresh, empty state: nothing of the parent's
// sockets, threads or tables is used there.
#pragma once

#include <sys/types.h>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <hwbinder/Binder.h>
#include <hwbinder/BpHwBinder.h>

#include "Socket.h"
#include "Wire.h"

namespace android {
namespace hardware {
namespace details {

// A process as the transport knows it: pid and a random token (0 for the service manager).
struct PeerId {
    int32_t pid = 0;
    uint64_t token = 0;

    bool operator==(const PeerId& o) const { return pid == o.pid && token == o.token; }
    bool operator!=(const PeerId& o) const { return !(*this == o); }
    bool operator<(const PeerId& o) const {
        return std::tie(pid, token) < std::tie(o.pid, o.token);
    }
};

// The socket path of a process' endpoint.
std::string endpointPath(const PeerId& id);

// Another process that serves objects. Its control connection lives as long as both
// processes do; its end is how this process learns that the other one has gone.
class RemoteEndpoint {
  public:
    RemoteEndpoint(PeerId id, int controlFd);
    ~RemoteEndpoint();
    RemoteEndpoint(const RemoteEndpoint&) = delete;
    RemoteEndpoint& operator=(const RemoteEndpoint&) = delete;

    const PeerId id;
    const std::string path;

    int controlFd() const { return mControlFd; }
    bool isDead() const { return mDead.load(std::memory_order_acquire); }
    // Looks at the control connection without blocking; true while it is open.
    bool checkAlive();
    void markDead() { mDead.store(true, std::memory_order_release); }
    // Sends a control message without blocking (dropped when the peer reads none).
    void sendControl(MessageHeader header);

  private:
    std::atomic<bool> mDead{false};
    int mControlFd;
    std::mutex mSendLock;
};

class Server;

class Runtime {
  public:
    static Runtime& get();

    PeerId selfId();
    // The state lock, held across fork() so the child sees consistent tables.
    std::mutex& lockForFork() { return mLock; }

    // --- own endpoint and pool
    // Creates the listening socket once. OK, or the socket error.
    status_t ensureListening();
    // Makes this process the service manager, serving root as the context object.
    status_t becomeContextManager(const sp<BHwBinder>& root);
    Server& server();

    // --- objects this process exports
    // The id of binder, exporting it when needed (also starts the listening socket), and
    // with creditTo one reference credited to that peer in the same step.
    uint64_t exportObject(const sp<BHwBinder>& binder, const PeerId* creditTo);
    // Adds count references held by peer (negative: releases).
    void credit(uint64_t objectId, const PeerId& peer, int64_t count);
    // An ACQUIRE_FOR from sender: it passed count references to objectId on to receiver.
    // Taken only when sender holds references to the object itself, the receiving process
    // exists, and its pid does not already hold the object under kMaxTokensPerPid other
    // tokens; false (nothing held) otherwise.
    bool creditForwarded(uint64_t objectId, const PeerId& sender, const PeerId& receiver,
                         int64_t count);
    // A process has one token; a few more per pid allow for a pid reused while the old
    // process' references are still being dropped.
    static constexpr size_t kMaxTokensPerPid = 4;
    sp<BHwBinder> findObject(uint64_t objectId);
    // Drops every reference peer held.
    void peerGone(const PeerId& peer);
    // Drops every reference held by any peer of process pid (it has ended).
    void processGone(int32_t pid);

    // --- other processes
    // The endpoint of process id, connecting its control connection when new. Never null;
    // an unreachable process gives an endpoint that is already dead.
    std::shared_ptr<RemoteEndpoint> endpointFor(const PeerId& id);
    // The service manager's endpoint, or null when no manager is reachable.
    std::shared_ptr<RemoteEndpoint> contextEndpoint();
    // The proxy of objectId at endpoint (one per remote object).
    sp<BpHwBinder> proxyFor(const std::shared_ptr<RemoteEndpoint>& endpoint, uint64_t objectId);
    // Called by a proxy that is going away.
    void forgetProxy(BpHwBinder* proxy);

    // --- death watching
    // Starts the death-watch thread once (it watches every endpoint's control connection).
    void startDeathWatch();
    // The endpoint's process is gone: marks it dead and sends the obituaries.
    void endpointDied(const std::shared_ptr<RemoteEndpoint>& endpoint);

  private:
    struct Exported {
        sp<BHwBinder> binder;
        std::map<PeerId, int64_t> refs;
        bool pinned = false;
    };
    struct ProxyEntry {
        BpHwBinder* raw;
        wp<BpHwBinder> weak;
    };
    struct Watch {
        std::shared_ptr<RemoteEndpoint> endpoint;  // control connection, or
        int32_t pid = 0;                           // the pidfd of credited peers' process
        int fd = -1;
    };

    Runtime();
    ~Runtime() = delete;
    friend void forkChild();

    void createIdentityLocked();
    void watchLocked(const std::shared_ptr<RemoteEndpoint>& endpoint);
    // Watches the process of a credited peer: one pidfd per process, whatever the number
    // of tokens credited under its pid. With mustExist, a process that is gone is not
    // watched and false is returned; otherwise its references are dropped from the watch
    // thread.
    bool watchProcessLocked(int32_t pid, bool mustExist);
    // Forgets the references of the holders from first to last (both included) on every
    // object; the objects nobody holds any more (and not pinned) leave the table into
    // *dropped, for the caller to release after the lock (their destructors may call back in).
    void dropHoldersLocked(const PeerId& first, const PeerId& last,
                           std::vector<sp<BHwBinder>>* dropped);
    void deathWatchLoop();
    void collectFds(std::vector<int>* fds);

    std::mutex mLock;
    PeerId mSelf;
    bool mIsContextManager = false;
    int mListenFd = -1;
    std::string mListenPath;
    Server* mServer = nullptr;

    uint64_t mNextObjectId = 1;
    std::unordered_map<uint64_t, Exported> mObjects;

    std::map<PeerId, std::shared_ptr<RemoteEndpoint>> mEndpoints;
    std::map<std::tuple<PeerId, uint64_t>, ProxyEntry> mProxies;

    int mDeathEpoll = -1;
    bool mDeathWatchStarted = false;
    uint64_t mNextWatch = 1;
    std::unordered_map<uint64_t, Watch> mWatches;
    std::map<int32_t, uint64_t> mProcessWatches;
};

// Call connections of the calling thread: one per remote endpoint, used for this thread's
// transactions only, so every thread reads its own replies.
int callConnectionFor(const std::shared_ptr<RemoteEndpoint>& endpoint);
void dropCallConnection(const PeerId& id);

// Runs after fork() in the child.
void forkChild();

}  // namespace details
}  // namespace hardware
}  // namespace android
