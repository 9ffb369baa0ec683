// The thread pool that serves incoming connections (see Server.h).
#define LOG_TAG "hwbinder"

#include "Server.h"

#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <thread>

#include <cutils/properties.h>
#include <hidl/RuntimeThread.h>
#include <hwbinder/IPCThreadState.h>
#include <hwbinder/Parcel.h>
#include <log/log.h>

#include "RemoteCodec.h"
#include "TransportSettings.h"

namespace android {
namespace hardware {
namespace details {

namespace {

// Any property value outside 1..INT32_MAX ms falls back to the default, so 0 or -5 give
// kMessageTimeoutMsDefault.
int messageTimeoutMs() {
    int64_t ms = property_get_int64(kMessageTimeoutMsProperty, kMessageTimeoutMsDefault);
    return ms > 0 && ms <= INT32_MAX ? static_cast<int>(ms) : kMessageTimeoutMsDefault;
}

}  // namespace

// The timeout is read once, at construction; later property changes do not affect this server.
Server::Server() : mMessageTimeoutMs(messageTimeoutMs()) {}

status_t Server::configure(size_t maxThreads, bool callerJoins) {
    std::lock_guard<std::mutex> guard(mLock);
    // Must precede start or join: once the pool has started, the call returns INVALID_OPERATION. A
    // zero thread count is refused.
    if (mStarted) return INVALID_OPERATION;
    if (maxThreads == 0) return BAD_VALUE;
    mMaxThreads = maxThreads;
    mCallerJoins = callerJoins;
    mConfigured = true;
    return OK;
}

size_t Server::maxThreads() {
    std::lock_guard<std::mutex> guard(mLock);
    // Without configure, the pool has one thread.
    return mConfigured ? mMaxThreads : 1;
}

void Server::ensureEpollLocked() {
    if (mEpoll >= 0) return;
    mEpoll = epoll_create1(EPOLL_CLOEXEC);
    if (mEpoll < 0) LOG_ALWAYS_FATAL("epoll_create1 failed: %s", strerror(errno));
    // Every fd the server opens is recorded in mOpenFds, which collectFds hands to forkChild.
    mOpenFds.push_back(mEpoll);
}

void Server::setListenFd(int fd) {
    std::lock_guard<std::mutex> guard(mLock);
    ensureEpollLocked();
    if (mListener != nullptr) {
        // The old socket stops taking connections; its Connection record stays (a pool
        // thread may hold it) and accepts nothing more.
        epoll_ctl(mEpoll, EPOLL_CTL_DEL, mListener->fd, nullptr);
        shutdown(mListener->fd, SHUT_RDWR);
        mRetiredListeners.push_back(mListener);
    }
    mListener = new Connection();
    mListener->fd = fd;
    mOpenFds.push_back(fd);
    mListener->isListener = true;
    epoll_event ev{};
    // One-shot: after one readiness report the listener stays disarmed until a thread rearms it,
    // so one pool thread accepts per report.
    ev.events = EPOLLIN | EPOLLONESHOT;
    ev.data.ptr = mListener;
    epoll_ctl(mEpoll, EPOLL_CTL_ADD, fd, &ev);
}

void Server::spawnLocked(size_t count) {
    for (size_t i = 0; i < count; ++i) {
        char name[32];
        // Threads are numbered within this call: HwBinder:0, HwBinder:1 and so on.
        snprintf(name, sizeof(name), "HwBinder:%zu", i);
        startRuntimeThread(name, [this] { loop(); });
    }
}

void Server::start() {
    Runtime::get().ensureListening();
    std::lock_guard<std::mutex> guard(mLock);
    if (mStarted) return;
    mStarted = true;
    size_t threads = mConfigured ? mMaxThreads : 1;
    // With callerJoins, the caller is counted as one of the threads, so maxThreads 4 spawns 3
    // here. Unconfigured, one thread is spawned.
    if (mConfigured && mCallerJoins) threads -= 1;
    spawnLocked(threads);
}

void Server::join() {
    Runtime::get().ensureListening();
    {
        std::lock_guard<std::mutex> guard(mLock);
        // If start already ran, join only adds the caller as one more loop thread. Otherwise it
        // spawns the rest of the pool first; unconfigured, that is 0 threads and the caller is the
        // only server thread.
        if (!mStarted) {
            mStarted = true;
            size_t threads = mConfigured ? mMaxThreads : 1;
            // The caller is one of the pool's threads.
            spawnLocked(threads > 0 ? threads - 1 : 0);
        }
    }
    loop();
}

bool Server::hasWaitingInput() {
    std::vector<pollfd> fds;
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (mListener != nullptr) fds.push_back(pollfd{mListener->fd, POLLIN, 0});
        for (const Connection* conn : mConnections) fds.push_back(pollfd{conn->fd, POLLIN, 0});
    }
    return poll(fds.data(), fds.size(), 0) > 0 &&
           std::any_of(fds.begin(), fds.end(),
                       [](const pollfd& p) { return (p.revents & POLLIN) != 0; });
}

void Server::collectFds(std::vector<int>* fds) {
    // Called in the forked child without mLock.
    fds->insert(fds->end(), mOpenFds.begin(), mOpenFds.end());
}

void Server::loop() {
    int epfd;
    {
        std::lock_guard<std::mutex> guard(mLock);
        ensureEpollLocked();
        epfd = mEpoll;
    }
    for (;;) {
        epoll_event ev;
        // With EPOLLONESHOT, each fd is disarmed when reported, so at most one thread handles it
        // until rearm.
        int n = epoll_wait(epfd, &ev, 1, -1);
        if (n <= 0) continue;
        auto* conn = static_cast<Connection*>(ev.data.ptr);
        if (conn->isListener) {
            accept(conn);
            rearm(conn);
        } else {
            bool keep;
            {
                std::lock_guard<std::mutex> guard(conn->lock);
                // serve runs the whole transaction, including the target's method, before the
                // connection is rearmed, so one connection's messages are handled one after
                // another.
                keep = serve(conn);
            }
            if (keep) {
                rearm(conn);
            } else {
                // Called after the per-connection lock is released because it deletes the
                // Connection.
                closeConnection(conn);
            }
        }
    }
}

void Server::rearm(Connection* conn) {
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
    ev.data.ptr = conn;
    // Re-enables the one-shot registration for the connection's next message.
    epoll_ctl(mEpoll, EPOLL_CTL_MOD, conn->fd, &ev);
}

void Server::accept(Connection* listener) {
    int fd = accept4(listener->fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    auto* conn = new Connection();
    conn->fd = fd;
    // A connection whose peer credentials cannot be read is refused. These credentials are checked
    // against the hello and become the calling identity.
    if (!peerCredentials(fd, &conn->pid, &conn->uid)) {
        close(fd);
        delete conn;
        return;
    }
    // Reads are bounded per message (see serve); a peer that does not read its replies
    // holds a sending thread no longer than that either.
    timeval timeout{mMessageTimeoutMs / 1000, (mMessageTimeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    {
        std::lock_guard<std::mutex> guard(mLock);
        mOpenFds.push_back(fd);
        mConnections.push_back(conn);
    }
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
    ev.data.ptr = conn;
    epoll_ctl(mEpoll, EPOLL_CTL_ADD, fd, &ev);
}

void Server::closeConnection(Connection* conn) {
    // Deregistered first, and removed from both lists before close, so a freed fd number is not
    // left in mOpenFds.
    epoll_ctl(mEpoll, EPOLL_CTL_DEL, conn->fd, nullptr);
    {
        std::lock_guard<std::mutex> guard(mLock);
        mOpenFds.erase(std::remove(mOpenFds.begin(), mOpenFds.end(), conn->fd), mOpenFds.end());
        mConnections.erase(std::remove(mConnections.begin(), mConnections.end(), conn),
                           mConnections.end());
    }
    close(conn->fd);
    delete conn;
}

bool Server::serve(Connection* conn) {
    Message message;
    status_t received =
        receiveMessage(conn->fd, &message, Parcel::kMaxTransactionSize, mMessageTimeoutMs);
    if (received == TIMED_OUT) {
        ALOGW("Dropping a connection of pid %d: a message took over %d ms", conn->pid,
              mMessageTimeoutMs);
    }
    // Any receive failure, including the peer closing, ends the connection.
    if (received != OK) return false;
    const MessageHeader& h = message.header;

    // kind 0 means no hello has been seen yet.
    if (conn->kind == 0) {
        // The first message names the connection and the peer; the pid must be the one the
        // kernel reports for the socket.
        if (h.type != kHello || static_cast<pid_t>(h.arg) != conn->pid ||
            (h.code != kCallConnection && h.code != kControlConnection)) {
            return false;
        }
        // The hello's token completes the PeerId, so references credited over this connection are
        // held under this pid and token.
        conn->kind = h.code;
        conn->peer = PeerId{conn->pid, h.arg2};
        return true;
    }

    if (conn->kind == kControlConnection) {
        if (h.type == kRelease) {
            // RELEASE gives back h.code references held by this peer, applied as a negative count.
            Runtime::get().credit(h.target, conn->peer, -static_cast<int64_t>(h.code));
            return true;
        }
        if (h.type == kAcquireFor) {
            // Only for an object this process handed to the sender; anything else is a
            // forgery (it would make this process hold references, and watches, for nobody).
            PeerId receiver{static_cast<int32_t>(h.arg), h.arg2};
            // A non-positive receiver pid is refused before the table is consulted. A refused
            // message keeps the connection; only its first refusal is logged.
            if (static_cast<int32_t>(h.arg) <= 0 ||
                !Runtime::get().creditForwarded(h.target, conn->peer, receiver,
                                                static_cast<int64_t>(h.code))) {
                if (!conn->reportedForgery) {
                    conn->reportedForgery = true;
                    ALOGW("Ignoring ACQUIRE_FOR of pid %d for object %" PRIu64
                          " (later ones on this connection unlogged)",
                          conn->pid, h.target);
                }
            }
            return true;
        }
        // Any other message type on a control connection ends it.
        return false;
    }

    // A call connection carries only transactions.
    if (h.type != kTransaction) return false;
    serveTransaction(conn, message);
    return true;
}

void Server::serveTransaction(Connection* conn, Message& message) {
    const MessageHeader h = message.header;
    // Oneway calls never get a reply, not even an error.
    const bool oneway = (h.flags & IBinder::FLAG_ONEWAY) != 0;
    bool replied = false;

    // replied limits every path to one message: the first reply or error wins.
    auto sendError = [&](status_t err) {
        if (oneway || replied) return;
        replied = true;
        MessageHeader reply{};
        reply.type = kReply;
        reply.code = static_cast<uint32_t>(err);
        sendMessage(conn->fd, reply, nullptr, 0, nullptr, 0);
    };

    sp<BHwBinder> target = Runtime::get().findObject(h.target);
    // DEAD_OBJECT when the id is no longer exported.
    if (target == nullptr) {
        sendError(DEAD_OBJECT);
        return;
    }

    // Bound to the caller's peer id, so binders in the incoming data are decoded relative to that
    // peer.
    RemoteCodec codec(conn->peer);
    Parcel data;
    if (data.unflatten(std::move(message.body), h.bodySize, message.takeFds(), codec) != OK) {
        sendError(BAD_VALUE);
        return;
    }

    // Passed to transact as the reply callback, so the method may reply before it returns.
    auto sendReply = [&](Parcel& reply) {
        if (oneway || replied) return;
        // A reply some write of which failed is not sent as a success: the client gets a
        // failed transaction instead of a reply that lacks part of its results.
        if (reply.writeError() != OK) {
            ALOGE("Refusing to send a reply whose write failed (%d)", reply.writeError());
            sendError(FAILED_TRANSACTION);
            return;
        }
        RemoteCodec replyCodec(conn->peer);
        std::vector<uint8_t> body;
        std::vector<int> fds;
        if (reply.flatten(replyCodec, &body, &fds) != OK) {
            // Credits taken for own objects while flattening are handed back when the reply cannot
            // be built or sent.
            replyCodec.rollback();
            sendError(FAILED_TRANSACTION);
            return;
        }
        // Committed before sending, as RemoteCodec requires.
        replyCodec.commit();
        replied = true;
        MessageHeader header{};
        header.type = kReply;
        header.code = OK;
        if (sendMessage(conn->fd, header, body.data(), body.size(), fds.data(), fds.size()) != OK) {
            replyCodec.rollback();
        }
    };

    IPCThreadState* ipc = IPCThreadState::self();
    // The caller's kernel-reported pid and uid serve as the calling identity for the duration of
    // transact.
    ipc->setCallingIdentity(conn->pid, conn->uid);
    Parcel reply;
    status_t err = target->transact(h.code, data, &reply, h.flags | kFlagRemoteCaller, sendReply);
    ipc->clearCallingIdentity();

    // A method that failed without replying: its error is what the client's transact returns.
    if (!replied) sendError(err == OK ? UNKNOWN_ERROR : err);
}

}  // namespace details
}  // namespace hardware
}  // namespace android
