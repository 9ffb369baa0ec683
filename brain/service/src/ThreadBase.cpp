// Runs work items on a Looper thread at given monotonic times. PostWork places each item in the
// queue by run time and wakes the looper; the loop polls with a timeout that ends at the earliest
// item's time, then runs every item that is due outside the queue lock. The queue and the thread
// share queueLock_ and the looper's wake.
#define LOG_TAG "DURazozavid"

#include "ThreadBase.h"

#include <log/log.h>
#include <utils/Timers.h>

#include <algorithm>

#include "ServiceMessages.h"

namespace android {
namespace durazozavid {

// Example: with the front item due 2.5 ms from now the result is 2; an item already past gives 0;
// an empty queue or a front item without deadline gives -1, which waits until woken.
int WorkQueue::PollTimeoutMs(int64_t now_ns) const {
    int64_t runTime_ns;
    {
        Mutex::Autolock lock(*lock_);
        if (items_.empty()) return -1;
        runTime_ns = items_.front().runTime_ns;
    }
    if (runTime_ns == TimedWorkItem::kNoDeadline) return -1;
    const int64_t wait_ms = (runTime_ns - now_ns) / 1000000;
    return static_cast<int>(std::clamp<int64_t>(wait_ms, 0, std::numeric_limits<int>::max()));
}

void WorkQueue::process() {
    const int64_t now_ns = systemTime(SYSTEM_TIME_MONOTONIC);
    std::vector<TimedWorkItem> due;
    {
        Mutex::Autolock lock(*lock_);
        if (items_.empty()) return;
        // The whole list is taken and the part from the first future item is moved back; since
        // items_ is kept sorted by run time, what remains in due is exactly the items whose time
        // has come.
        due.swap(items_);
        const auto firstFuture =
            std::find_if(due.begin(), due.end(),
                         [now_ns](const TimedWorkItem& item) { return item.runTime_ns > now_ns; });
        items_.assign(std::make_move_iterator(firstFuture), std::make_move_iterator(due.end()));
        due.erase(firstFuture, due.end());
    }
    // Work runs after the lock is released, so an item may post new work without deadlocking.
    for (TimedWorkItem& item : due) {
        const std::string copy = item.stringArg;
        item.work(item.intArg, copy);
    }
}

void WorkQueue::post(TimedWorkItem item) {
    {
        Mutex::Autolock lock(*lock_);
        // upper_bound places an item after those with the same run time, so equal times run in
        // posting order.
        const auto at = std::upper_bound(
            items_.begin(), items_.end(), item.runTime_ns,
            [](int64_t t, const TimedWorkItem& other) { return t < other.runTime_ns; });
        items_.insert(at, std::move(item));
    }
    // The wake makes pollOnce return and recompute its timeout, in case the new item is now the
    // earliest.
    wake_();
}

ThreadBase::ThreadBase()
    : Thread(false),
      looper_(new Looper(false)),
      workQueue_([this] { looper_->wake(); }, &queueLock_) {}

int ThreadBase::waitForWork() {
    const int timeout_ms = workQueue_.PollTimeoutMs(systemTime(SYSTEM_TIME_MONOTONIC));
    const int result = looper_->pollOnce(timeout_ms);
    // A looper poll error aborts the process.
    LOG_ALWAYS_FATAL_IF(result == Looper::POLL_ERROR, "%s", msg::kLooperPollError);
    return result;
}

void ThreadBase::requestExit() {
    Thread::requestExit();
    // Without the wake, a pollOnce waiting with timeout -1 would never return to check
    // exitPending.
    looper_->wake();
}

void ThreadBase::PostWork(int64_t runTime_ns, int intArg, const std::string& stringArg,
                          std::function<void(int, const std::string&)> work) {
    workQueue_.post(TimedWorkItem{runTime_ns, intArg, stringArg, std::move(work)});
}

bool ThreadBase::threadLoop() {
    while (!exitPending()) {
        waitForWork();
        workQueue_.process();
    }
    return false;
}

}  // namespace durazozavid
}  // namespace android
