/*
 * Runs an event loop for one thread, which watches file descriptors with epoll and delivers queued
 * messages in time order. The owning thread calls pollOnce or pollAll, and both go through
 * pollInner. pollInner waits on epoll for no longer than the next message's due time, records a
 * response for each ready fd, delivers the due messages, and then runs the fd callbacks. Other
 * threads register fds and send or remove messages under mLock, and they wake the poller through
 * an eventfd.
 */
#include <utils/Looper.h>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>

#define LOG_TAG "Looper"
#include <log/log.h>

#include "clock_wait.h"

namespace android {
namespace {

// Size of the event buffer for one epoll_wait; no EPOLLET is set, so extra ready fds are reported
// again on the next poll.
const int kEpollMaxEvents = 16;

// Each thread's Looper; the sp keeps it alive until the thread ends or another Looper is
// installed.
thread_local sp<Looper> t_looper;

// Real monotonic time: time-outs wait in real time even while tests fake systemTime.
nsecs_t RealNow() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<nsecs_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// epoll reports EPOLLERR and EPOLLHUP even though toEpollEvents never requests them.
int ToLooperEvents(uint32_t epoll_events) {
    int events = 0;
    if (epoll_events & EPOLLIN) events |= Looper::EVENT_INPUT;
    if (epoll_events & EPOLLOUT) events |= Looper::EVENT_OUTPUT;
    if (epoll_events & EPOLLERR) events |= Looper::EVENT_ERROR;
    if (epoll_events & EPOLLHUP) events |= Looper::EVENT_HANGUP;
    return events;
}

}  // namespace

// LLONG_MAX in mNextMessageUptime means no message is pending, so the first wait is not shortened.
Looper::Looper(bool allowNonCallbacks)
    : mAllowNonCallbacks(allowNonCallbacks), mNextMessageUptime(LLONG_MAX) {
    // Non-blocking, so wake() never blocks on a full counter and drainWake() never blocks on an
    // empty one.
    mWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    LOG_ALWAYS_FATAL_IF(mWakeFd < 0, "Could not make wake event fd: %s", strerror(errno));
    mEpollFd = epoll_create1(EPOLL_CLOEXEC);
    LOG_ALWAYS_FATAL_IF(mEpollFd < 0, "Could not create epoll instance: %s", strerror(errno));
    epoll_event item{};
    item.events = EPOLLIN;
    item.data.fd = mWakeFd;
    int result = epoll_ctl(mEpollFd, EPOLL_CTL_ADD, mWakeFd, &item);
    LOG_ALWAYS_FATAL_IF(result != 0, "Could not watch the wake event fd: %s", strerror(errno));
}

Looper::~Looper() {
    close(mEpollFd);
    close(mWakeFd);
}

// Only input and output can be requested; other bits in events are ignored.
uint32_t Looper::toEpollEvents(int events) {
    uint32_t epoll_events = 0;
    if (events & EVENT_INPUT) epoll_events |= EPOLLIN;
    if (events & EVENT_OUTPUT) epoll_events |= EPOLLOUT;
    return epoll_events;
}

// An existing Looper for this thread is returned as it is, and opts are then ignored.
sp<Looper> Looper::prepare(int opts) {
    bool allowNonCallbacks = (opts & PREPARE_ALLOW_NON_CALLBACKS) != 0;
    sp<Looper> looper = getForThread();
    if (looper == nullptr) {
        looper = new Looper(allowNonCallbacks);
        setForThread(looper);
    }
    return looper;
}

void Looper::setForThread(const sp<Looper>& looper) {
    t_looper = looper;
}

sp<Looper> Looper::getForThread() {
    return t_looper;
}

// Hands out the responses left by the last pollInner, one per call: each call returns the ident of
// the next one whose ident is >= 0. pollInner runs only when none is left. Its result is returned
// with zeroed out-params, unless its new responses include one of those, which is returned first.
int Looper::pollOnce(int timeoutMillis, int* outFd, int* outEvents, void** outData) {
    int result = 0;
    for (;;) {
        while (mResponseIndex < mResponses.size()) {
            const Response& response = mResponses[mResponseIndex++];
            if (response.request.ident >= 0) {
                if (outFd) *outFd = response.request.fd;
                if (outEvents) *outEvents = response.events;
                if (outData) *outData = response.request.data;
                return response.request.ident;
            }
        }
        if (result != 0) {
            if (outFd) *outFd = 0;
            if (outEvents) *outEvents = 0;
            if (outData) *outData = nullptr;
            return result;
        }
        result = pollInner(timeoutMillis);
    }
}

// With a positive timeout this keeps a real-time deadline. For example, with 100 ms and a callback
// at 30 ms, the next pollOnce gets 70 ms.
int Looper::pollAll(int timeoutMillis, int* outFd, int* outEvents, void** outData) {
    if (timeoutMillis <= 0) {
        int result;
        do {
            result = pollOnce(timeoutMillis, outFd, outEvents, outData);
        } while (result == POLL_CALLBACK);
        return result;
    }
    nsecs_t end = RealNow() + ms2ns(timeoutMillis);
    for (;;) {
        int result = pollOnce(timeoutMillis, outFd, outEvents, outData);
        if (result != POLL_CALLBACK) return result;
        // This rounds up, so it reaches 0 only once the deadline has passed.
        timeoutMillis = toMillisecondTimeoutDelay(RealNow(), end);
        if (timeoutMillis == 0) return POLL_TIMEOUT;
    }
}

int Looper::pollInner(int timeoutMillis) {
    int result = POLL_WAKE;
    // pollOnce calls this only after returning every response it needed, so dropping them is
    // harmless.
    mResponses.clear();
    mResponseIndex = 0;

    epoll_event items[kEpollMaxEvents];
    int count;
    {
        // Wake in time for the next message. Its time is on the platform clock, which a test
        // may replace and step: a step wakes this wait (registered before the clock is read).
        std::optional<platform::clock::ClockWait> clockWait;
        // Skipped for a non-blocking poll or an empty queue. With an infinite wait (-1) and a
        // message due in 250 ms, the wait becomes 250 ms; with 100 ms, it stays 100 ms.
        if (timeoutMillis != 0 && mNextMessageUptime != LLONG_MAX) {
            clockWait.emplace([](void* self) { static_cast<Looper*>(self)->wake(); }, this);
            int messageTimeout = toMillisecondTimeoutDelay(systemTime(), mNextMessageUptime);
            if (timeoutMillis < 0 || messageTimeout < timeoutMillis) {
                timeoutMillis = messageTimeout;
            }
        }
        count = epoll_wait(mEpollFd, items, kEpollMaxEvents, timeoutMillis);
    }
    // EINTR leaves POLL_WAKE, so the caller simply polls again.
    if (count < 0) {
        if (errno != EINTR) {
            ALOGW("Poll failed with an unexpected error: %s", strerror(errno));
            result = POLL_ERROR;
        }
    } else if (count == 0) {
        result = POLL_TIMEOUT;
    } else {
        // The Request is copied into the Response, so its callback stays referenced even if
        // removeFd runs before the callback does.
        Mutex::Autolock lock(mLock);
        for (int i = 0; i < count; ++i) {
            int fd = items[i].data.fd;
            if (fd == mWakeFd) {
                // Reading resets the eventfd counter, so many wake() calls fold into one wake-up.
                drainWake();
                continue;
            }
            auto it = mRequests.find(fd);
            if (it != mRequests.end()) {
                mResponses.push_back(Response{ToLooperEvents(items[i].events), it->second});
            }
        }
    }

    // Deliver the messages that are due.
    mNextMessageUptime = LLONG_MAX;
    // The lock is taken by hand because it is released around each handleMessage, letting handlers
    // send or remove messages.
    mLock.lock();
    while (!mMessages.empty()) {
        // The queue is sorted by uptime, so the first message that is not yet due ends delivery
        // and sets the next wait.
        if (mMessages.front().uptime > systemTime()) {
            mNextMessageUptime = mMessages.front().uptime;
            break;
        }
        // The message is taken out of the queue before unlocking, so removals made by the handler
        // cannot reach it.
        sp<MessageHandler> handler = std::move(mMessages.front().handler);
        Message message = mMessages.front().message;
        mMessages.erase(mMessages.begin());
        // Tells sendMessageAtTime not to wake, since this loop rereads the queue front after the
        // handler returns.
        mSendingMessage = true;
        mLock.unlock();
        handler->handleMessage(message);
        // The reference is dropped before relocking because the handler's destructor may call back
        // into the Looper.
        handler.clear();
        mLock.lock();
        mSendingMessage = false;
        result = POLL_CALLBACK;
    }
    mLock.unlock();

    // Run the callbacks of the ready descriptors.
    for (Response& response : mResponses) {
        // Callback-less fds were returned to the caller by pollOnce instead.
        if (response.request.ident != POLL_CALLBACK) continue;
        const Request& request = response.request;
        // Runs without mLock, so the callback may call addFd or removeFd; returning 0 unregisters
        // the fd.
        int keep = request.callback->handleEvent(request.fd, response.events, request.data);
        if (keep == 0) {
            Mutex::Autolock lock(mLock);
            auto it = mRequests.find(request.fd);
            // Only if the callback did not re-register the fd meanwhile.
            if (it != mRequests.end() && it->second.callback == request.callback) {
                epoll_ctl(mEpollFd, EPOLL_CTL_DEL, request.fd, nullptr);
                mRequests.erase(it);
            }
        }
        // Releases the callback now instead of at the next pollInner.
        response.request.callback.clear();
        result = POLL_CALLBACK;
    }
    return result;
}

// Makes the wake fd readable, so a blocked epoll_wait returns.
void Looper::wake() {
    uint64_t one = 1;
    ssize_t n;
    do {
        n = write(mWakeFd, &one, sizeof(one));
    } while (n < 0 && errno == EINTR);
    // EAGAIN means the counter is saturated: a wake-up is pending anyway.
}

void Looper::drainWake() {
    uint64_t counter;
    ssize_t n;
    do {
        n = read(mWakeFd, &counter, sizeof(counter));
    } while (n < 0 && errno == EINTR);
}

// A null function pointer stays null and follows the no-callback rules.
int Looper::addFd(int fd, int ident, int events, Looper_callbackFunc callback, void* data) {
    sp<LooperCallback> wrapped;
    if (callback) wrapped = new SimpleLooperCallback(callback);
    return addFd(fd, ident, events, wrapped, data);
}

// Returns 1 on success and -1 on failure. With a callback, ident is forced to POLL_CALLBACK.
// Without one, the Looper must allow it and ident must be >= 0 so that pollOnce can return it.
int Looper::addFd(int fd, int ident, int events, const sp<LooperCallback>& callback, void* data) {
    if (fd < 0) return -1;
    if (callback == nullptr) {
        if (!mAllowNonCallbacks) {
            ALOGE("Invalid attempt to set NULL callback but not allowed for this looper.");
            return -1;
        }
        if (ident < 0) {
            ALOGE("Invalid attempt to set NULL callback with ident < 0.");
            return -1;
        }
    } else {
        ident = POLL_CALLBACK;
    }

    Mutex::Autolock lock(mLock);
    epoll_event item{};
    item.events = toEpollEvents(events);
    item.data.fd = fd;
    // An fd that is already registered is modified; adding it again would fail.
    bool known = mRequests.count(fd) != 0;
    if (epoll_ctl(mEpollFd, known ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd, &item) != 0) {
        ALOGE("Error adding epoll events for fd %d: %s", fd, strerror(errno));
        return -1;
    }
    // Replaces any earlier request for this fd, callback included.
    mRequests[fd] = Request{fd, ident, events, callback, data};
    return 1;
}

// Returns 1 when removed, 0 for an unknown fd, and -1 when epoll refuses. The request is erased
// even in that last case.
int Looper::removeFd(int fd) {
    Mutex::Autolock lock(mLock);
    auto it = mRequests.find(fd);
    if (it == mRequests.end()) return 0;
    mRequests.erase(it);
    // The fd may be closed already, which removed it from the epoll set by itself.
    if (epoll_ctl(mEpollFd, EPOLL_CTL_DEL, fd, nullptr) != 0 && errno != EBADF && errno != ENOENT) {
        ALOGE("Error removing epoll events for fd %d: %s", fd, strerror(errno));
        return -1;
    }
    return 1;
}

// Due now, it runs after every message already due at this time.
void Looper::sendMessage(const sp<MessageHandler>& handler, const Message& message) {
    sendMessageAtTime(systemTime(), handler, message);
}

void Looper::sendMessageDelayed(nsecs_t uptimeDelay, const sp<MessageHandler>& handler,
                                const Message& message) {
    sendMessageAtTime(systemTime() + uptimeDelay, handler, message);
}

// upper_bound puts the message after others with the same uptime, keeping their send order. With
// messages at 100 and 200, a new one at 150 goes to index 1 without a wake, while one at 50
// becomes the head and wakes the poller.
void Looper::sendMessageAtTime(nsecs_t uptime, const sp<MessageHandler>& handler,
                               const Message& message) {
    bool first;
    {
        Mutex::Autolock lock(mLock);
        auto pos =
            std::upper_bound(mMessages.begin(), mMessages.end(), uptime,
                             [](nsecs_t t, const MessageEnvelope& e) { return t < e.uptime; });
        first = pos == mMessages.begin();
        mMessages.insert(pos, MessageEnvelope{uptime, handler, message});
        // The polling thread looks at the queue again after each message it delivers.
        if (mSendingMessage) return;
    }
    // Only a new head can shorten the poller's wait; the wake is done outside the lock.
    if (first) wake();
}

// Removes every queued message for handler.
void Looper::removeMessages(const sp<MessageHandler>& handler) {
    removeMessagesIf([&](const Message&) { return true; }, handler);
}

// Removes only this handler's messages with the given what.
void Looper::removeMessages(const sp<MessageHandler>& handler, int what) {
    removeMessagesIf([what](const Message& m) { return m.what == what; }, handler);
}

void Looper::removeMessagesIf(const std::function<bool(const Message&)>& match,
                              const sp<MessageHandler>& handler) {
    std::vector<MessageEnvelope> removed;  // released after unlocking: a handler's
                                           // destructor may call back into the Looper
    Mutex::Autolock lock(mLock);
    // Kept messages stay in their order, so the queue remains sorted; `removed` is declared before
    // the lock, so it is destroyed after the unlock.
    std::vector<MessageEnvelope> kept;
    for (MessageEnvelope& e : mMessages) {
        // match is only consulted for messages of this handler.
        bool drop = e.handler == handler && match(e.message);
        (drop ? removed : kept).push_back(std::move(e));
    }
    mMessages.swap(kept);
}

}  // namespace android
