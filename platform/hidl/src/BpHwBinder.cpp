// BpHwBinder: transactions to another process, and its death notifications.
#define LOG_TAG "hwbinder"

#include <hwbinder/BpHwBinder.h>

#include <unistd.h>
#include <algorithm>

#include <hwbinder/Parcel.h>
#include <log/log.h>

#include "RemoteCodec.h"
#include "Runtime.h"

namespace android {
namespace hardware {

using details::Message;
using details::MessageHeader;
using details::PeerId;
using details::RemoteEndpoint;
using details::Runtime;

namespace details {

namespace {

// The calling thread's connections, closed when the thread ends.
struct CallConnections {
    // Each entry pairs a peer with a connection descriptor used only by this thread for calls to
    // that peer.
    std::vector<std::pair<PeerId, int>> fds;
    // Runs when the thread exits, closing every cached connection.
    ~CallConnections() {
        for (auto& c : fds) close(c.second);
    }
};
thread_local CallConnections tCalls;

}  // namespace

int callConnectionFor(const std::shared_ptr<RemoteEndpoint>& endpoint) {
    // Reuses this thread's connection to the endpoint when one is cached, so a thread keeps at
    // most one per peer.
    for (auto& c : tCalls.fds) {
        if (c.first == endpoint->id) return c.second;
    }
    // A negative result from connectTo is passed back unchanged.
    int fd = connectTo(endpoint->path);
    if (fd < 0) return fd;
    pid_t pid;
    uid_t uid;
    PeerId self = Runtime::get().selfId();
    MessageHeader hello{};
    hello.type = kHello;
    hello.code = kCallConnection;
    hello.arg = static_cast<uint64_t>(self.pid);
    hello.arg2 = self.token;
    // The connection is kept only if the peer's credentials can be read, its pid matches the
    // endpoint's, and the hello carrying this process's pid and token is sent; otherwise the
    // descriptor is closed and -ECONNREFUSED is returned.
    if (!peerCredentials(fd, &pid, &uid) || pid != endpoint->id.pid ||
        sendMessage(fd, hello, nullptr, 0, nullptr, 0) != OK) {
        close(fd);
        return -ECONNREFUSED;
    }
    // Cached only after every check has passed, so a refused connection is never reused.
    tCalls.fds.emplace_back(endpoint->id, fd);
    return fd;
}

void dropCallConnection(const PeerId& id) {
    // pid -1 drops them all (used in a forked child).
    auto& fds = tCalls.fds;
    for (auto it = fds.begin(); it != fds.end();) {
        if (id.pid == -1 || it->first == id) {
            close(it->second);
            // erase returns the next element, so the loop advances without skipping one.
            it = fds.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace details

BpHwBinder::BpHwBinder(std::shared_ptr<RemoteEndpoint> endpoint, uint64_t objectId)
    : mEndpoint(std::move(endpoint)), mObjectId(objectId) {}

BpHwBinder::~BpHwBinder() {
    // The proxy is removed from the runtime before any release is sent.
    Runtime::get().forgetProxy(this);
    uint32_t adopted = mAdopted.load();
    // All adopted references go back in one control message whose code is the count; three calls
    // to adoptReference send one release with code 3.
    if (adopted > 0) {
        MessageHeader h{};
        h.type = details::kRelease;
        h.target = mObjectId;
        h.code = adopted;
        mEndpoint->sendControl(h);
    }
}

BpHwBinder* BpHwBinder::remoteBinder() {
    return this;
}

bool BpHwBinder::isAlive() const {
    return mEndpoint->checkAlive();
}

int BpHwBinder::getServingPid() const {
    return mEndpoint->id.pid;
}

void BpHwBinder::adoptReference() {
    mAdopted.fetch_add(1);
}

status_t BpHwBinder::transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags,
                              TransactCallback callback) {
    // A dead endpoint fails at once, before any flattening.
    if (mEndpoint->isDead()) return DEAD_OBJECT;
    // An error already recorded while writing the data parcel is returned as is.
    if (data.writeError() != OK) return data.writeError();

    // The codec is rolled back on each failure up to the send and committed only once a connection
    // is in hand.
    details::RemoteCodec codec(mEndpoint->id);
    std::vector<uint8_t> body;
    std::vector<int> fds;
    status_t err = data.flatten(codec, &body, &fds);
    if (err != OK) {
        codec.rollback();
        return err;
    }
    int fd = details::callConnectionFor(mEndpoint);
    if (fd < 0) {
        codec.rollback();
        mEndpoint->checkAlive();
        return DEAD_OBJECT;
    }
    codec.commit();
    MessageHeader header{};
    header.type = details::kTransaction;
    header.code = code;
    header.flags = flags;
    header.target = mObjectId;
    err = details::sendMessage(fd, header, body.data(), body.size(), fds.data(), fds.size());
    if (err != OK) {
        codec.rollback();
        // A failed send drops this thread's connection to the peer, so the next call opens a new
        // one.
        details::dropCallConnection(mEndpoint->id);
        mEndpoint->checkAlive();
        return DEAD_OBJECT;
    }
    if (flags & FLAG_ONEWAY) return OK;

    Message message;
    err = details::receiveMessage(fd, &message, Parcel::kMaxTransactionSize);
    // A receive error or a message that is not a reply drops the connection; a wrong message type
    // or DEAD_OBJECT comes back as DEAD_OBJECT, and other errors pass through.
    if (err != OK || message.header.type != details::kReply) {
        details::dropCallConnection(mEndpoint->id);
        mEndpoint->checkAlive();
        return err == OK || err == DEAD_OBJECT ? DEAD_OBJECT : err;
    }
    status_t remote = static_cast<status_t>(message.header.code);
    // A non-OK status in the reply header is returned without reading the body.
    if (remote != OK) return remote;

    Parcel localReply;
    // With no reply parcel from the caller, the reply is still unflattened into a local one so the
    // callback can see it.
    Parcel* target = reply != nullptr ? reply : &localReply;
    details::RemoteCodec replyCodec(mEndpoint->id);
    err = target->unflatten(std::move(message.body), message.header.bodySize, message.takeFds(),
                            replyCodec);
    if (err != OK) return err;
    // The callback runs only after the reply has been unflattened without error.
    if (callback) callback(*target);
    return OK;
}

status_t BpHwBinder::linkToDeath(const sp<DeathRecipient>& recipient, void* cookie,
                                 uint32_t /*flags*/) {
    if (recipient == nullptr) return BAD_VALUE;
    // The death watch is started before mLock is taken.
    Runtime::get().startDeathWatch();
    {
        std::lock_guard<std::mutex> guard(mLock);
        // A recipient is added only while no obituaries have gone out and the endpoint is alive;
        // otherwise the caller gets DEAD_OBJECT.
        if (!mObitsSent && mEndpoint->checkAlive()) {
            // Stored weak for matching in unlinkToDeath, and strong to keep it alive until it is
            // notified.
            mObituaries.push_back(Obituary{recipient, recipient, cookie});
            return OK;
        }
    }
    return DEAD_OBJECT;
}

status_t BpHwBinder::unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie,
                                   uint32_t /*flags*/, wp<DeathRecipient>* outRecipient) {
    // Declared before the guard, so the removed recipient's strong reference is dropped only after
    // mLock is released.
    sp<DeathRecipient> removed;
    std::lock_guard<std::mutex> guard(mLock);
    if (mObitsSent) return DEAD_OBJECT;
    for (auto it = mObituaries.begin(); it != mObituaries.end(); ++it) {
        if (it->recipient == recipient && it->cookie == cookie) {
            if (outRecipient != nullptr) *outRecipient = it->recipient;
            removed = std::move(it->strong);
            mObituaries.erase(it);
            return OK;
        }
    }
    return NAME_NOT_FOUND;
}

void BpHwBinder::sendObituary() {
    std::vector<Obituary> obits;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // mObitsSent makes this run once; after it, linkToDeath and unlinkToDeath return
        // DEAD_OBJECT.
        if (mObitsSent) return;
        mObitsSent = true;
        // The list is taken under the lock and the recipients are called after it is released, so
        // binderDied can call back into this proxy without blocking on mLock.
        obits.swap(mObituaries);
    }
    wp<IBinder> self(this);
    for (const Obituary& ob : obits) {
        if (ob.strong != nullptr) ob.strong->binderDied(self);
    }
}

}  // namespace hardware
}  // namespace android
