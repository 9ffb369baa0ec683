/*
 * Exercises android::Looper: polls that time out or are woken, callbacks and idents for ready
 * descriptors, delayed messages under a fake or counted clock, and one looper per thread. Pipe
 * gives the descriptor tests a read end that Put makes ready by writing one byte and Take makes
 * not ready again by reading it. The message tests replace the process-wide clock through
 * platform::clock and put it back at their end, because later tests share it.
 */
#include <utils/Looper.h>

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/clock_source.h"
#include "platform/fake_clock.h"
#include "platform/wait_until.h"

namespace {

using android::Looper;
using android::sp;

class Pipe {
  public:
    Pipe() { EXPECT_EQ(0, pipe(fds_)); }
    ~Pipe() {
        close(fds_[0]);
        close(fds_[1]);
    }
    int read_end() const { return fds_[0]; }
    void Put() { ASSERT_EQ(1, write(fds_[1], "x", 1)); }
    void Take() {
        char c;
        ASSERT_EQ(1, read(fds_[0], &c, 1));
    }

  private:
    int fds_[2];
};

TEST(Looper, PollTimesOutWithNothingToDo) {
    sp<Looper> looper = new Looper(false);
    EXPECT_EQ(Looper::POLL_TIMEOUT, looper->pollOnce(0));
    // A 5 ms timeout also ends in POLL_TIMEOUT when nothing is ready.
    EXPECT_EQ(Looper::POLL_TIMEOUT, looper->pollOnce(5));
}

TEST(Looper, WakeFromAnotherThreadEndsAnUnlimitedWait) {
    sp<Looper> looper = new Looper(false);
    // The lambda holds its own copy of the sp, so the looper stays alive while the thread runs.
    std::thread waker([looper] { looper->wake(); });
    EXPECT_EQ(Looper::POLL_WAKE, looper->pollOnce(-1));
    waker.join();
    // The wake-up was consumed.
    EXPECT_EQ(Looper::POLL_TIMEOUT, looper->pollOnce(0));
    // A wake before the poll is kept for it.
    looper->wake();
    EXPECT_EQ(Looper::POLL_WAKE, looper->pollOnce(-1));
}

struct Seen {
    int fd;
    int events;
    void* data;
};

TEST(Looper, CallbacksRunOnReadyDescriptorsUntilTheyAskToBeRemoved) {
    sp<Looper> looper = new Looper(false);
    Pipe pipe;
    std::vector<Seen> seen;
    struct Recorder : android::LooperCallback {
        explicit Recorder(std::vector<Seen>* s, Pipe* p) : seen(s), pipe(p) {}
        int handleEvent(int fd, int events, void* data) override {
            seen->push_back({fd, events, data});
            // Reads the byte back so the pipe is not ready on the next poll.
            pipe->Take();
            // Returning 1 keeps the callback registered; on the second event it returns 0 and the
            // looper drops it.
            return seen->size() < 2 ? 1 : 0;
        }
        std::vector<Seen>* seen;
        Pipe* pipe;
    };
    int tag = 0;
    // addFd returns 1 on success; the tag's address comes back to the callback as its data.
    ASSERT_EQ(1, looper->addFd(pipe.read_end(), 0, Looper::EVENT_INPUT, new Recorder(&seen, &pipe),
                               &tag));
    EXPECT_EQ(Looper::POLL_TIMEOUT, looper->pollOnce(0));
    pipe.Put();
    EXPECT_EQ(Looper::POLL_CALLBACK, looper->pollOnce(-1));
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(pipe.read_end(), seen[0].fd);
    EXPECT_EQ(Looper::EVENT_INPUT, seen[0].events);
    EXPECT_EQ(&tag, seen[0].data);
    pipe.Put();
    EXPECT_EQ(Looper::POLL_CALLBACK, looper->pollOnce(-1));
    pipe.Put();
    // The pipe is ready again, but no callback is left to run, so the poll times out.
    EXPECT_EQ(Looper::POLL_TIMEOUT, looper->pollOnce(0)) << "the callback returned 0";
    EXPECT_EQ(2u, seen.size());
    // The descriptor was dropped when its callback returned 0, so removing it finds nothing.
    EXPECT_EQ(0, looper->removeFd(pipe.read_end()));
}

int CountingCallback(int /*fd*/, int /*events*/, void* data) {
    ++*static_cast<int*>(data);
    return 1;
}

TEST(Looper, RemovedDescriptorsAreNoLongerWatched) {
    sp<Looper> looper = new Looper(false);
    Pipe pipe;
    int calls = 0;
    ASSERT_EQ(1, looper->addFd(pipe.read_end(), 0, Looper::EVENT_INPUT, CountingCallback, &calls));
    pipe.Put();
    EXPECT_EQ(Looper::POLL_CALLBACK, looper->pollOnce(0));
    EXPECT_EQ(1, looper->removeFd(pipe.read_end()));
    // A second removal of the same descriptor returns 0.
    EXPECT_EQ(0, looper->removeFd(pipe.read_end()));
    EXPECT_EQ(Looper::POLL_TIMEOUT, looper->pollOnce(0));
    EXPECT_EQ(1, calls);
}

TEST(Looper, DescriptorsWithoutCallbackReturnTheirIdentWhenAllowed) {
    Pipe pipe;
    sp<Looper> strict = new Looper(false);
    // A looper that does not allow non-callbacks refuses a descriptor with no callback; the other
    // one refuses a negative ident.
    EXPECT_EQ(-1, strict->addFd(pipe.read_end(), 7, Looper::EVENT_INPUT, nullptr, nullptr));

    sp<Looper> looper = new Looper(true);
    EXPECT_EQ(-1, looper->addFd(pipe.read_end(), -1, Looper::EVENT_INPUT, nullptr, nullptr));
    int tag = 0;
    ASSERT_EQ(1, looper->addFd(pipe.read_end(), 7, Looper::EVENT_INPUT, nullptr, &tag));
    pipe.Put();
    int fd = -1, events = 0;
    void* data = nullptr;
    // With no callback, pollOnce returns the ident and fills in the descriptor, events and data.
    EXPECT_EQ(7, looper->pollOnce(0, &fd, &events, &data));
    EXPECT_EQ(pipe.read_end(), fd);
    EXPECT_EQ(Looper::EVENT_INPUT, events);
    EXPECT_EQ(&tag, data);
}

class Handler : public android::MessageHandler {
  public:
    std::vector<int> handled;
    void handleMessage(const android::Message& message) override {
        handled.push_back(message.what);
    }
};

TEST(Looper, MessagesAreDeliveredWhenDueInTimeOrder) {
    // The fake clock starts at 1 s, so the delays are reached by Advance rather than by waiting.
    platform::clock::UseFakeClock(1000000000);
    sp<Looper> looper = new Looper(false);
    sp<Handler> handler = new Handler;
    looper->sendMessageDelayed(ms2ns(200), handler, android::Message(2));
    looper->sendMessageDelayed(ms2ns(100), handler, android::Message(1));
    looper->sendMessageDelayed(ms2ns(300), handler, android::Message(3));
    looper->sendMessageDelayed(ms2ns(300), handler, android::Message(4));
    // Only message 3 is removed; message 4, due at the same time, stays.
    looper->removeMessages(handler, 3);
    looper->pollOnce(0);  // takes the wake-up of the first send
    EXPECT_TRUE(handler->handled.empty());
    platform::clock::Advance(ms2ns(250));
    // At 250 ms the messages due at 100 and 200 run in the order they fall due, not the order they
    // were sent.
    EXPECT_EQ(Looper::POLL_CALLBACK, looper->pollOnce(0));
    EXPECT_EQ(std::vector<int>({1, 2}), handler->handled);
    platform::clock::Advance(ms2ns(100));
    // At 350 ms message 4, due at 300, runs.
    EXPECT_EQ(Looper::POLL_CALLBACK, looper->pollOnce(0));
    EXPECT_EQ(std::vector<int>({1, 2, 4}), handler->handled);
    platform::clock::UseRealClock();
}

// A clock source that counts the reads of one thread, so that a test moves it only once
// that thread has timed its wait on it.
std::atomic<int64_t> g_counted_now{1000000000};
// Only reads from the thread marked as poller are counted, so the main thread's own clock reads
// leave the count alone.
std::atomic<int> g_poller_reads{0};
thread_local bool t_is_poller = false;

int64_t CountedNow() {
    if (t_is_poller) g_poller_reads.fetch_add(1);
    return g_counted_now.load();
}

const platform::clock::ClockSource kCountedClock = {CountedNow, CountedNow};

TEST(Looper, AMoveOfTheClockWakesAPollWaitingForADelayedMessage) {
    platform::clock::SetClockSource(&kCountedClock);
    sp<Looper> looper = new Looper(false);
    struct Latch : android::MessageHandler {
        std::promise<int> handled;
        void handleMessage(const android::Message& message) override {
            handled.set_value(message.what);
        }
    };
    sp<Latch> handler = new Latch;
    std::future<int> handled = handler->handled.get_future();
    std::atomic<bool> stop{false};
    std::thread poller([&] {
        // Marks this thread so that CountedNow counts its reads.
        t_is_poller = true;
        while (!stop.load()) looper->pollOnce(-1);
    });
    looper->sendMessageDelayed(s2ns(3600), handler, android::Message(7));
    // The poller reads the clock twice: finding the message not due, then timing its wait
    // for it (an hour). Only then does the clock move.
    ASSERT_TRUE(
        platform::WaitUntil([] { return g_poller_reads.load() >= 2; }, std::chrono::seconds(60)));
    // One hour forward, which makes the message due.
    g_counted_now.fetch_add(s2ns(3600));
    // Without this notice the poller would go on sleeping for the hour-long wait it has already
    // timed.
    platform::clock::NotifyClockMoved();
    // The message runs now, not after an hour of real time.
    EXPECT_EQ(handled.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    stop.store(true);
    // Wakes the poll so the loop sees stop and ends.
    looper->wake();
    poller.join();
    platform::clock::SetClockSource(nullptr);
    EXPECT_EQ(handled.get(), 7);
}

TEST(Looper, EachThreadHasItsOwnPreparedLooper) {
    sp<Looper> mine = Looper::prepare(0);
    EXPECT_EQ(mine, Looper::getForThread());
    // A second prepare on the same thread returns the same looper.
    EXPECT_EQ(mine, Looper::prepare(0));
    sp<Looper> theirs;
    // A looper prepared on another thread is a different object and keeps the flag it was prepared
    // with.
    std::thread other([&] { theirs = Looper::prepare(Looper::PREPARE_ALLOW_NON_CALLBACKS); });
    other.join();
    EXPECT_NE(mine, theirs);
    EXPECT_TRUE(theirs->getAllowNonCallbacks());
    // Clears this thread's looper so later tests on the thread start without one.
    Looper::setForThread(nullptr);
}

}  // namespace
