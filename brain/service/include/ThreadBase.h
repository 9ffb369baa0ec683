// A thread that serves a timed work queue on its own Looper.
//
// Items carry a run time in nanoseconds of the monotonic clock (systemTime); kNoDeadline means the
// item waits for no time. The thread sleeps in Looper::pollOnce until the first item is due (or,
// with no item, until woken), then runs every due item in order with its int and a copy of its
// string. PostWork keeps the queue in ascending run-time order and wakes the looper.
//
// A POLL_ERROR from the looper is fatal: the process aborts.
#pragma once

#include <utils/Looper.h>
#include <utils/Mutex.h>
#include <utils/Thread.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace android {
namespace durazozavid {

struct TimedWorkItem {
    static constexpr int64_t kNoDeadline = std::numeric_limits<int64_t>::max();

    int64_t runTime_ns;
    int intArg;
    std::string stringArg;
    std::function<void(int, const std::string&)> work;
};

class WorkQueue {
  public:
    WorkQueue(std::function<void()> wake, Mutex* lock) : wake_(std::move(wake)), lock_(lock) {}

    // The poll time-out for the first item at `now_ns`: -1 without an item or for an item
    // without deadline, else max(0, (runTime - now) / 1 ms) truncated toward zero.
    int PollTimeoutMs(int64_t now_ns) const;
    // Runs the items that are due now, in order, outside the lock.
    void process();
    // Queues an item after every item due at or before its run time, and wakes the looper.
    void post(TimedWorkItem item);

  private:
    std::function<void()> wake_;
    Mutex* lock_;
    std::vector<TimedWorkItem> items_;  // ascending run time; guarded by *lock_
};

class ThreadBase : public Thread {
  public:
    ThreadBase();

    // Looper::pollOnce with the queue's time-out; returns its result.
    int waitForWork();
    void requestExit() override;
    // Queues work for this thread (see WorkQueue::post).
    void PostWork(int64_t runTime_ns, int intArg, const std::string& stringArg,
                  std::function<void(int, const std::string&)> work);

  protected:
    bool threadLoop() override;

    sp<Looper> looper_;
    WorkQueue workQueue_;
    Mutex queueLock_;
};

}  // namespace durazozavid
}  // namespace android
