// Looper: waits on a set of file descriptors and a wake-up event for one thread, with
// callbacks and an optional queue of delayed messages.
//
// The owning thread calls pollOnce(); any thread may call wake(), addFd(), removeFd() and
// sendMessage*(). pollOnce() returns
//   POLL_WAKE     wake() was called (or a message/fd callback list was empty and it woke),
//   POLL_CALLBACK one or more callbacks or message handlers ran,
//   POLL_TIMEOUT  the time-out passed,
//   POLL_ERROR    epoll failed,
//   or an ident >= 0: a descriptor added without a callback is ready (outFd, outEvents,
//   outData describe it); only when the Looper allows non-callback descriptors.
// Time-outs are in milliseconds of real time; -1 waits without limit, 0 does not wait. Delayed
// messages are timed by systemTime(), which a test may replace and step: a step wakes a poll
// that waits for a message (<platform/clock_source.h>).
#pragma once

#include <functional>
#include <map>
#include <vector>

#include <utils/Mutex.h>
#include <utils/RefBase.h>
#include <utils/Timers.h>

namespace android {

typedef int (*Looper_callbackFunc)(int fd, int events, void* data);

// Called when a watched descriptor is ready. Return 1 to keep watching it, 0 to remove it.
class LooperCallback : public virtual RefBase {
  public:
    virtual int handleEvent(int fd, int events, void* data) = 0;

  protected:
    virtual ~LooperCallback() {}
};

// A LooperCallback calling a plain function.
class SimpleLooperCallback : public LooperCallback {
  public:
    explicit SimpleLooperCallback(Looper_callbackFunc callback) : mCallback(callback) {}
    int handleEvent(int fd, int events, void* data) override { return mCallback(fd, events, data); }

  private:
    Looper_callbackFunc mCallback;
};

struct Message {
    Message() : what(0) {}
    Message(int w) : what(w) {}
    int what;
};

// Receives messages sent through Looper::sendMessage*, on the polling thread.
class MessageHandler : public virtual RefBase {
  public:
    virtual void handleMessage(const Message& message) = 0;

  protected:
    virtual ~MessageHandler() {}
};

class Looper : public RefBase {
  public:
    enum {
        POLL_WAKE = -1,
        POLL_CALLBACK = -2,
        POLL_TIMEOUT = -3,
        POLL_ERROR = -4,
    };
    enum {
        EVENT_INPUT = 1 << 0,
        EVENT_OUTPUT = 1 << 1,
        EVENT_ERROR = 1 << 2,
        EVENT_HANGUP = 1 << 3,
        EVENT_INVALID = 1 << 4,
    };
    enum { PREPARE_ALLOW_NON_CALLBACKS = 1 << 0 };

    // allowNonCallbacks: whether addFd may take descriptors without a callback.
    explicit Looper(bool allowNonCallbacks);

    bool getAllowNonCallbacks() const { return mAllowNonCallbacks; }

    int pollOnce(int timeoutMillis, int* outFd, int* outEvents, void** outData);
    int pollOnce(int timeoutMillis) { return pollOnce(timeoutMillis, nullptr, nullptr, nullptr); }
    // Like pollOnce, but keeps polling past callbacks until a wake, time-out, error or ident.
    int pollAll(int timeoutMillis, int* outFd, int* outEvents, void** outData);
    int pollAll(int timeoutMillis) { return pollAll(timeoutMillis, nullptr, nullptr, nullptr); }

    // Makes the current or next pollOnce return (POLL_WAKE unless something else happened).
    void wake();

    // Watches fd for events (EVENT_INPUT and/or EVENT_OUTPUT; errors and hang-ups are always
    // reported). With a callback, ident is ignored and the callback runs on the polling
    // thread; without one, pollOnce returns ident (which must be >= 0). Adding a watched fd
    // again replaces its entry. Returns 1, or -1 on error.
    int addFd(int fd, int ident, int events, Looper_callbackFunc callback, void* data);
    int addFd(int fd, int ident, int events, const sp<LooperCallback>& callback, void* data);
    // Stops watching fd. Returns 1 when it was watched, 0 when not, -1 on error.
    int removeFd(int fd);

    // Queues message for handler, to be handled at once, after uptimeDelay ns, or at the
    // monotonic time uptime (systemTime(SYSTEM_TIME_MONOTONIC) ns).
    void sendMessage(const sp<MessageHandler>& handler, const Message& message);
    void sendMessageDelayed(nsecs_t uptimeDelay, const sp<MessageHandler>& handler,
                            const Message& message);
    void sendMessageAtTime(nsecs_t uptime, const sp<MessageHandler>& handler,
                           const Message& message);
    // Drops the queued messages of handler (all, or those with `what`).
    void removeMessages(const sp<MessageHandler>& handler);
    void removeMessages(const sp<MessageHandler>& handler, int what);

    // Per-thread Looper: prepare() returns the thread's Looper, creating it when missing.
    static sp<Looper> prepare(int opts);
    static void setForThread(const sp<Looper>& looper);
    static sp<Looper> getForThread();

  protected:
    virtual ~Looper();

  private:
    struct Request {
        int fd;
        int ident;
        int events;
        sp<LooperCallback> callback;
        void* data;
    };
    struct Response {
        int events;
        Request request;
    };
    struct MessageEnvelope {
        nsecs_t uptime;
        sp<MessageHandler> handler;
        Message message;
    };

    int pollInner(int timeoutMillis);
    void removeMessagesIf(const std::function<bool(const Message&)>& match,
                          const sp<MessageHandler>& handler);
    void drainWake();
    static uint32_t toEpollEvents(int events);

    const bool mAllowNonCallbacks;
    int mWakeFd;
    int mEpollFd;

    Mutex mLock;
    std::map<int, Request> mRequests;        // by fd; guarded by mLock
    std::vector<MessageEnvelope> mMessages;  // by uptime; guarded by mLock
    bool mSendingMessage = false;            // guarded by mLock

    // Touched by the polling thread only.
    std::vector<Response> mResponses;
    size_t mResponseIndex = 0;
    nsecs_t mNextMessageUptime;
};

}  // namespace android
