// The transport's process-wide state (see Runtime.h).
#define LOG_TAG "hwbinder"

#include "Runtime.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <hidl/RuntimeThread.h>
#include <log/log.h>

#include "Server.h"

namespace android {
namespace hardware {
namespace details {

namespace {

// Read without the lock on the fast path of get(). It is published with release ordering only
// after the Runtime is fully constructed, so an acquiring reader never sees a half-built state.
std::atomic<Runtime*> gRuntime{nullptr};
// Serializes creation in get(). It is also held across fork(): forkPrepare takes it, and
// forkParent or forkChild releases it, so no state is being created while the process forks.
std::mutex gRuntimeCreateLock;
// States left behind in forked children stay reachable (and unused).
std::vector<Runtime*>* gAbandoned = nullptr;

// Declared ahead because get() registers these handlers with pthread_atfork before their
// definitions.
void forkPrepare();
void forkParent();

// Draws the process token from getrandom. The loop repeats while the value equals kContextToken,
// which names the service manager, so an ordinary process is never taken for the manager. On a
// failed or short read, a value mixed from pid and time is used and checked the same way.
uint64_t randomToken() {
    uint64_t token = 0;
    while (token == kContextToken) {
        if (getrandom(&token, sizeof(token), 0) != sizeof(token)) {
            token = static_cast<uint64_t>(getpid()) * 0x9e3779b97f4a7c15ull ^
                    static_cast<uint64_t>(time(nullptr));
        }
    }
    return token;
}

// Raw syscall wrapper. It returns the pidfd, or a negative value when the call fails, for example
// when no such process exists.
int pidfdOpen(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

}  // namespace

// The manager listens at a fixed name, so it is found without knowing its pid. Every other
// endpoint is named by pid and token in 16 hex digits: pid 812 with token 0x1f gives
// /812-000000000000001f under the socket directory.
std::string endpointPath(const PeerId& id) {
    if (id.token == kContextToken) return socketDirectory() + "/manager";
    char name[48];
    snprintf(name, sizeof(name), "/%d-%016" PRIx64, id.pid, id.token);
    return socketDirectory() + name;
}

// ---------------------------------------------------------------------------------------------
// RemoteEndpoint

RemoteEndpoint::RemoteEndpoint(PeerId peer, int controlFd)
    : id(peer), path(endpointPath(peer)), mControlFd(controlFd) {
    // A failed connect arrives as a negative fd. The endpoint then exists only as a dead marker,
    // and the destructor's check skips closing it.
    if (controlFd < 0) markDead();
}

RemoteEndpoint::~RemoteEndpoint() {
    if (mControlFd >= 0) close(mControlFd);
}

// Once markDead has run, this stays false; the check never revives an endpoint.
bool RemoteEndpoint::checkAlive() {
    if (isDead()) return false;
    // POLLRDHUP reports the peer's half-close even when no data is pending.
    pollfd p{mControlFd, POLLIN | POLLRDHUP, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLIN))) {
        // The peer never writes on this connection: anything readable is its end.
        markDead();
        return false;
    }
    return true;
}

// Overwrites magic and both sizes, so callers set only type, code and arguments; a control message
// never carries a body or descriptors.
void RemoteEndpoint::sendControl(MessageHeader header) {
    if (isDead()) return;
    // Serializes senders on the shared control socket.
    std::lock_guard<std::mutex> guard(mSendLock);
    header.magic = kMessageMagic;
    header.bodySize = 0;
    header.fdCount = 0;
    // A control message is small; when the peer's buffer is full (it serves nothing) the
    // message is dropped rather than blocking this thread.
    send(mControlFd, &header, sizeof(header), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// ---------------------------------------------------------------------------------------------
// Runtime

Runtime& Runtime::get() {
    // Double-checked creation: this acquire load pairs with the release store below, so once the
    // state exists the mutex is skipped.
    Runtime* existing = gRuntime.load(std::memory_order_acquire);
    if (existing != nullptr) return *existing;
    std::lock_guard<std::mutex> guard(gRuntimeCreateLock);
    // Checked again under the lock because another thread may have created the state while this
    // one waited.
    if (gRuntime.load() == nullptr) {
        // The fork handlers are registered once per process, not once per state. After forkChild
        // clears gRuntime, the next get() builds a new Runtime but must not add a second set of
        // handlers.
        static bool atforkRegistered = false;
        if (!atforkRegistered) {
            pthread_atfork(forkPrepare, forkParent, forkChild);
            atforkRegistered = true;
        }
        // The state is never destroyed, since its destructor is deleted; forkChild only abandons
        // it.
        gRuntime.store(new Runtime(), std::memory_order_release);
    }
    return *gRuntime.load();
}

// The token is drawn anew for each state, so a forked child's new state does not reuse the
// parent's token.
Runtime::Runtime() {
    mSelf.pid = getpid();
    mSelf.token = randomToken();
    mServer = new Server();
}

PeerId Runtime::selfId() {
    std::lock_guard<std::mutex> guard(mLock);
    return mSelf;
}

Server& Runtime::server() {
    return *mServer;
}

// Called from exportObject, Server::start and join, and becomeContextManager. Once listening at
// the current path, a repeated call costs one path comparison.
status_t Runtime::ensureListening() {
    bool first;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Recomputed on each call because becomeContextManager switches the token, which moves the
        // path to the manager's fixed name.
        std::string path = endpointPath(mSelf);
        // The socket follows the root: a test that moves VENDOR_ROOT gets a new one there.
        if (mListenFd >= 0 && path == mListenPath) return OK;
        status_t err = ensureSocketDirectory();
        if (err != OK) {
            ALOGE("Cannot create the socket directory %s: %s", socketDirectory().c_str(),
                  strerror(-err));
            return err;
        }
        // listenAt returns a negative errno on failure, and that value is passed straight back as
        // the status.
        int fd = listenAt(path);
        if (fd < 0) {
            ALOGE("Cannot listen at %s: %s", path.c_str(), strerror(-fd));
            return fd;
        }
        // first is true only when no socket existed before. Relistening at a new path hands the
        // new fd to the server but does not start a second death watch.
        first = mListenFd < 0;
        mListenFd = fd;
        mListenPath = path;
        mServer->setListenFd(fd);
    }
    // A process that serves objects learns of the death of the peers holding them.
    if (first) startDeathWatch();
    return OK;
}

status_t Runtime::becomeContextManager(const sp<BHwBinder>& root) {
    {
        std::lock_guard<std::mutex> guard(mLock);
        // Refused with INVALID_OPERATION once the process listens under its random token. A
        // process that is already the manager may call again.
        if (mListenFd >= 0 && !mIsContextManager) return INVALID_OPERATION;
        mSelf.token = kContextToken;
        mIsContextManager = true;
        // The root gets the reserved object id and a pinned entry, so credit and dropHoldersLocked
        // never remove it even with no holders.
        root->mObjectId = kContextObjectId;
        Exported& e = mObjects[kContextObjectId];
        e.binder = root;
        e.pinned = true;
    }
    // Called after the lock is released because ensureListening takes mLock itself.
    return ensureListening();
}

uint64_t Runtime::exportObject(const sp<BHwBinder>& binder, const PeerId* creditTo) {
    // Started before mLock is taken because ensureListening locks it itself.
    ensureListening();
    std::lock_guard<std::mutex> guard(mLock);
    uint64_t id = binder->mObjectId.load();
    // The root keeps the reserved id that becomeContextManager gave it. A binder whose id is still
    // 0 has never been exported and takes the next counter value: the first export gets 1, the
    // second 2.
    bool isRoot = mIsContextManager && id == kContextObjectId && mObjects.count(id) &&
                  mObjects[id].binder == binder;
    if (!isRoot && id == 0) {
        id = mNextObjectId++;
        binder->mObjectId = id;
    }
    Exported& e = mObjects[id];
    // An existing entry keeps its binder. A binder re-exported after its entry was dropped keeps
    // its old id and fills a fresh entry.
    if (e.binder == nullptr) e.binder = binder;
    if (creditTo != nullptr) {
        // Crediting in the same locked step means the entry cannot be dropped between export and
        // credit. If an early RELEASE left the count at -1, this increment brings it to 0 and the
        // holder is erased.
        int64_t& refs = e.refs[*creditTo];
        if (++refs == 0) e.refs.erase(*creditTo);
        // mustExist is false here: a receiver that is already gone is still watched, through a
        // closed pipe, so its credit is dropped later.
        watchProcessLocked(creditTo->pid, false);
    }
    return id;
}

void Runtime::credit(uint64_t objectId, const PeerId& peer, int64_t count) {
    sp<BHwBinder> dropped;
    std::lock_guard<std::mutex> guard(mLock);
    auto it = mObjects.find(objectId);
    // An id not in the table is ignored, whether it was already dropped or never exported.
    if (it == mObjects.end()) return;
    int64_t& refs = it->second.refs[peer];
    // Releases arrive as negative counts. A count may sit below zero when a RELEASE overtakes the
    // ACQUIRE_FOR that credited it, until the matching credit brings it back to 0.
    refs += count;
    if (refs == 0) it->second.refs.erase(peer);
    if (count > 0) watchProcessLocked(peer.pid, false);
    // Example: refs {A:1} and credit(A, -1) leave 0, so A is erased. The map is then empty and the
    // object is removed unless pinned.
    if (it->second.refs.empty() && !it->second.pinned) {
        dropped = std::move(it->second.binder);
        mObjects.erase(it);
    }
    // dropped is released after the lock (declared first, destroyed last).
}

bool Runtime::creditForwarded(uint64_t objectId, const PeerId& sender, const PeerId& receiver,
                              int64_t count) {
    std::lock_guard<std::mutex> guard(mLock);
    auto it = mObjects.find(objectId);
    // Zero or negative counts are refused, so a forwarding message can only add references.
    if (it == mObjects.end() || count <= 0) return false;
    std::map<PeerId, int64_t>& refs = it->second.refs;
    auto held = refs.find(sender);
    // The sender must hold a positive count itself to hand references on.
    if (held == refs.end() || held->second <= 0) return false;
    // The per-pid cap applies only to a new holder. PeerId orders by pid, then token, so the range
    // from {pid, 0} visits exactly that pid's tokens. With kMaxTokensPerPid 4 and four tokens of
    // pid 90 holding, a fifth token of pid 90 is refused.
    if (refs.count(receiver) == 0) {
        size_t tokens = 0;
        for (auto r = refs.lower_bound(PeerId{receiver.pid, 0});
             r != refs.end() && r->first.pid == receiver.pid; ++r) {
            ++tokens;
        }
        if (tokens >= kMaxTokensPerPid) return false;
    }
    // mustExist is true: a receiver whose process is already gone is given nothing.
    if (!watchProcessLocked(receiver.pid, true)) return false;
    int64_t& refsOfReceiver = refs[receiver];
    refsOfReceiver += count;
    if (refsOfReceiver == 0) refs.erase(receiver);
    return true;
}

// Returns a strong reference, so the object stays alive for the caller even if its last holder
// releases meanwhile.
sp<BHwBinder> Runtime::findObject(uint64_t objectId) {
    std::lock_guard<std::mutex> guard(mLock);
    auto it = mObjects.find(objectId);
    return it == mObjects.end() ? nullptr : it->second.binder;
}

// Each object's holder map is ordered by PeerId. Erasing from lower_bound(first) to
// upper_bound(last) therefore removes one peer when first equals last, or every token of a pid
// when the bounds are {pid, 0} and {pid, UINT64_MAX}.
void Runtime::dropHoldersLocked(const PeerId& first, const PeerId& last,
                                std::vector<sp<BHwBinder>>* dropped) {
    for (auto it = mObjects.begin(); it != mObjects.end();) {
        std::map<PeerId, int64_t>& refs = it->second.refs;
        refs.erase(refs.lower_bound(first), refs.upper_bound(last));
        if (refs.empty() && !it->second.pinned) {
            dropped->push_back(std::move(it->second.binder));
            it = mObjects.erase(it);
        } else {
            ++it;
        }
    }
}

void Runtime::peerGone(const PeerId& peer) {
    std::vector<sp<BHwBinder>> dropped;
    std::unique_lock<std::mutex> guard(mLock);
    dropHoldersLocked(peer, peer, &dropped);
    // The process watch stays: other tokens of the pid may still hold references, and it
    // goes when the process' end is seen.
    // The released objects go after the lock: their destructors may call back in.
    guard.unlock();
    dropped.clear();
}

void Runtime::processGone(int32_t pid) {
    std::vector<sp<BHwBinder>> dropped;
    std::unique_lock<std::mutex> guard(mLock);
    // Covers every token the pid used, including tokens that were only credited and never
    // connected.
    dropHoldersLocked(PeerId{pid, 0}, PeerId{pid, UINT64_MAX}, &dropped);
    // Removing the pid's watch lets watchProcessLocked watch afresh a later process that reuses
    // the pid.
    auto w = mProcessWatches.find(pid);
    if (w != mProcessWatches.end()) {
        auto watch = mWatches.find(w->second);
        if (watch != mWatches.end()) {
            // Deregistered before close, so epoll keeps no entry for a descriptor number that may
            // be reused.
            epoll_ctl(mDeathEpoll, EPOLL_CTL_DEL, watch->second.fd, nullptr);
            close(watch->second.fd);
            mWatches.erase(watch);
        }
        mProcessWatches.erase(w);
    }
    // The released objects go after the lock: their destructors may call back in.
    guard.unlock();
    dropped.clear();
}

std::shared_ptr<RemoteEndpoint> Runtime::endpointFor(const PeerId& id) {
    {
        std::lock_guard<std::mutex> guard(mLock);
        auto it = mEndpoints.find(id);
        // A dead cached endpoint is not returned; a new connection is attempted instead.
        if (it != mEndpoints.end() && !it->second->isDead()) return it->second;
    }
    // Connect outside the lock; the first endpoint entered for id wins.
    PeerId self = selfId();
    int fd = connectTo(endpointPath(id));
    if (fd >= 0) {
        pid_t pid;
        uid_t uid;
        MessageHeader hello{};
        hello.type = kHello;
        hello.code = kControlConnection;
        hello.arg = static_cast<uint64_t>(self.pid);
        hello.arg2 = self.token;
        // The kernel-reported pid must equal id.pid, so another process listening at the path is
        // not accepted as the peer. The hello then gives this process' pid and token, which the
        // peer's server checks against the same credentials.
        if (!peerCredentials(fd, &pid, &uid) || pid != id.pid ||
            sendMessage(fd, hello, nullptr, 0, nullptr, 0) != OK) {
            close(fd);
            fd = -1;
        }
    }
    // When the connect or the checks fail, fd is -1 and the endpoint is built dead.
    auto endpoint = std::make_shared<RemoteEndpoint>(id, fd);
    std::lock_guard<std::mutex> guard(mLock);
    auto it = mEndpoints.find(id);
    // Another thread may have connected meanwhile. Its endpoint is returned, and this unshared one
    // closes its fd when destroyed.
    if (it != mEndpoints.end() && !it->second->isDead()) return it->second;
    // Dead endpoints are not cached, so a later call retries the connection.
    if (endpoint->isDead()) return endpoint;
    mEndpoints[id] = endpoint;
    // Before the death watch starts, startDeathWatch registers every cached endpoint itself.
    if (mDeathWatchStarted) watchLocked(endpoint);
    return endpoint;
}

std::shared_ptr<RemoteEndpoint> Runtime::contextEndpoint() {
    std::string path = endpointPath(PeerId{0, kContextToken});
    {
        std::lock_guard<std::mutex> guard(mLock);
        for (auto& entry : mEndpoints) {
            // checkAlive rather than isDead: a closed control connection is noticed here even when
            // no death-watch thread runs.
            if (entry.first.token == kContextToken && entry.second->checkAlive()) {
                return entry.second;
            }
        }
    }
    // Learn the manager's pid from the socket, then connect as to any other endpoint.
    int probe = connectTo(path);
    if (probe < 0) return nullptr;
    pid_t pid = -1;
    uid_t uid;
    bool known = peerCredentials(probe, &pid, &uid);
    close(probe);
    if (!known) return nullptr;
    // endpointFor never returns null, so the result is tested for being dead instead.
    auto endpoint = endpointFor(PeerId{pid, kContextToken});
    return endpoint->isDead() ? nullptr : endpoint;
}

sp<BpHwBinder> Runtime::proxyFor(const std::shared_ptr<RemoteEndpoint>& endpoint,
                                 uint64_t objectId) {
    std::lock_guard<std::mutex> guard(mLock);
    auto key = std::make_tuple(endpoint->id, objectId);
    auto it = mProxies.find(key);
    if (it != mProxies.end()) {
        // The map holds a weak reference, so a proxy that is being destroyed fails to promote and
        // is replaced. A live proxy bound to an older endpoint with the same id is replaced too.
        sp<BpHwBinder> existing = it->second.weak.promote();
        if (existing != nullptr && existing->endpoint() == endpoint) return existing;
    }
    sp<BpHwBinder> proxy = new BpHwBinder(endpoint, objectId);
    // raw lets forgetProxy recognise its own entry without promoting the weak reference.
    mProxies[key] = ProxyEntry{proxy.get(), proxy};
    return proxy;
}

void Runtime::forgetProxy(BpHwBinder* proxy) {
    std::lock_guard<std::mutex> guard(mLock);
    auto it = mProxies.find(std::make_tuple(proxy->endpoint()->id, proxy->objectId()));
    // Erases only when the entry still names this proxy; a replacement that proxyFor made for the
    // same key is kept.
    if (it != mProxies.end() && it->second.raw == proxy) mProxies.erase(it);
}

// ---------------------------------------------------------------------------------------------
// Death watching

void Runtime::startDeathWatch() {
    std::lock_guard<std::mutex> guard(mLock);
    if (mDeathWatchStarted) return;
    mDeathEpoll = epoll_create1(EPOLL_CLOEXEC);
    // On failure mDeathWatchStarted stays false, so a later call tries again.
    if (mDeathEpoll < 0) {
        ALOGE("epoll_create1 failed: %s", strerror(errno));
        return;
    }
    mDeathWatchStarted = true;
    // Endpoints and holders recorded before this point are registered now, because watchLocked and
    // watchProcessLocked do nothing until mDeathWatchStarted is set.
    for (auto& entry : mEndpoints) watchLocked(entry.second);
    for (auto& entry : mObjects) {
        for (auto& ref : entry.second.refs) watchProcessLocked(ref.first.pid, false);
    }
    // Called while mLock is held. The thread's loop takes mLock only after startRuntimeThread has
    // seen it start, so waiting for that start does not deadlock.
    startRuntimeThread("hwbinder_death", [this] { deathWatchLoop(); });
}

void Runtime::watchLocked(const std::shared_ptr<RemoteEndpoint>& endpoint) {
    // An endpoint with no control connection is already dead and is never watched. The scan below
    // keeps one watch per endpoint.
    if (!mDeathWatchStarted || endpoint->controlFd() < 0) return;
    for (auto& w : mWatches) {
        if (w.second.endpoint == endpoint) return;
    }
    // Watch ids come from a counter shared with process watches and travel in epoll's data field.
    // The loop looks them up in mWatches, and an id removed meanwhile is skipped.
    uint64_t id = mNextWatch++;
    mWatches[id] = Watch{endpoint, 0, endpoint->controlFd()};
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.u64 = id;
    epoll_ctl(mDeathEpoll, EPOLL_CTL_ADD, endpoint->controlFd(), &ev);
}

bool Runtime::watchProcessLocked(int32_t pid, bool mustExist) {
    if (!mDeathWatchStarted) return true;  // startDeathWatch() watches the credited peers then
    // One watch per pid: later credits to other tokens of the same pid reuse it.
    if (mProcessWatches.count(pid)) return true;
    int fd = pidfdOpen(pid);
    if (fd < 0 && mustExist) return false;
    uint64_t id = mNextWatch++;
    // A pipe whose write end is closed reads as end of file at once. epoll reports it immediately,
    // and the watch thread runs processGone for the pid, as for a pidfd of an ended process.
    if (fd < 0) {
        // Already gone: forget its references from the watch thread (not under this lock).
        int pipefd[2];
        // If even the pipe fails, the pid goes unwatched and true is still returned.
        if (pipe2(pipefd, O_CLOEXEC) != 0) return true;
        close(pipefd[1]);
        fd = pipefd[0];
    }
    mWatches[id] = Watch{nullptr, pid, fd};
    mProcessWatches[pid] = id;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = id;
    epoll_ctl(mDeathEpoll, EPOLL_CTL_ADD, fd, &ev);
    return true;
}

void Runtime::deathWatchLoop() {
    int epfd;
    {
        std::lock_guard<std::mutex> guard(mLock);
        epfd = mDeathEpoll;
    }
    for (;;) {
        epoll_event events[16];
        // Blocks with no timeout and takes up to 16 events per wake.
        int n = epoll_wait(epfd, events, 16, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Any error other than EINTR ends the thread.
            return;
        }
        for (int i = 0; i < n; ++i) {
            std::shared_ptr<RemoteEndpoint> endpoint;
            int32_t pid = 0;
            {
                std::lock_guard<std::mutex> guard(mLock);
                auto it = mWatches.find(events[i].data.u64);
                if (it == mWatches.end()) continue;
                // An endpoint watch is removed here, so it fires once. A process watch stays
                // registered until processGone, called below, removes it.
                if (it->second.endpoint != nullptr) {
                    endpoint = it->second.endpoint;
                    epoll_ctl(mDeathEpoll, EPOLL_CTL_DEL, it->second.fd, nullptr);
                    mWatches.erase(it);
                } else {
                    pid = it->second.pid;
                }
            }
            // Both handlers run after mLock is released because each takes it.
            if (endpoint != nullptr) endpointDied(endpoint);
            if (pid != 0) processGone(pid);
        }
    }
}

void Runtime::endpointDied(const std::shared_ptr<RemoteEndpoint>& endpoint) {
    // Marked dead first, so concurrent endpointFor and proxyFor calls stop reusing it.
    endpoint->markDead();
    std::vector<sp<BpHwBinder>> proxies;
    {
        std::lock_guard<std::mutex> guard(mLock);
        auto it = mEndpoints.find(endpoint->id);
        // Only this very endpoint is erased; a newer endpoint already entered for the id stays.
        if (it != mEndpoints.end() && it->second == endpoint) mEndpoints.erase(it);
        for (auto& entry : mProxies) {
            if (std::get<0>(entry.first) != endpoint->id) continue;
            sp<BpHwBinder> proxy = entry.second.weak.promote();
            if (proxy != nullptr && proxy->endpoint() == endpoint) proxies.push_back(proxy);
        }
    }
    // Order: the call connection goes first, then obituaries go to the proxies still alive, then
    // the references the peer held are dropped.
    dropCallConnection(endpoint->id);
    for (const sp<BpHwBinder>& proxy : proxies) proxy->sendObituary();
    peerGone(endpoint->id);
}

// ---------------------------------------------------------------------------------------------
// fork()

void Runtime::collectFds(std::vector<int>* fds) {
    // Runs in the child without taking mLock, which forkPrepare still holds, so the tables are
    // consistent. Endpoint watches are skipped here because their fd is the endpoint's control fd,
    // gathered below.
    if (mListenFd >= 0) fds->push_back(mListenFd);
    if (mDeathEpoll >= 0) fds->push_back(mDeathEpoll);
    for (auto& w : mWatches) {
        if (w.second.endpoint == nullptr) fds->push_back(w.second.fd);
    }
    for (auto& e : mEndpoints) {
        if (e.second->controlFd() >= 0) fds->push_back(e.second->controlFd());
    }
    mServer->collectFds(fds);
}

namespace {

void forkPrepare() {
    // Takes the creation lock, then the state lock; forkParent releases them in reverse order, and
    // forkChild releases them in the child.
    gRuntimeCreateLock.lock();
    Runtime* r = gRuntime.load();
    if (r != nullptr) r->lockForFork().lock();
}

void forkParent() {
    Runtime* r = gRuntime.load();
    if (r != nullptr) r->lockForFork().unlock();
    gRuntimeCreateLock.unlock();
}

}  // namespace

void forkChild() {
    // Only the forking thread exists here. The parent's sockets and threads are not ours:
    // their descriptors are turned into /dev/null (so that their numbers are not reused
    // under objects that still name them) and a new state starts when the child uses the
    // runtime.
    Runtime* r = gRuntime.load();
    if (r != nullptr) {
        std::vector<int> fds;
        r->collectFds(&fds);
        int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
        for (int fd : fds) {
            if (devnull >= 0) {
                // dup3 repoints the number at /dev/null in one step. If /dev/null could not be
                // opened, the descriptors are closed instead.
                dup3(devnull, fd, O_CLOEXEC);
            } else {
                close(fd);
            }
        }
        if (devnull >= 0) close(devnull);
        // forkPrepare took its lock on this very thread.
        r->lockForFork().unlock();
        // Kept reachable in gAbandoned because a Runtime cannot be deleted.
        if (gAbandoned == nullptr) gAbandoned = new std::vector<Runtime*>();
        gAbandoned->push_back(r);
        // With gRuntime cleared, the child's next get() builds a fresh state with its own pid and
        // token.
        gRuntime.store(nullptr);
    }
    dropCallConnection(PeerId{-1, 0});
    // Released last, matching the first lock that forkPrepare took.
    gRuntimeCreateLock.unlock();
}

}  // namespace details
}  // namespace hardware
}  // namespace android
