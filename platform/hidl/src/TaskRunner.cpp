// TaskRunner: a bounded queue served by one thread.
#include <hidl/TaskRunner.h>

#include <hidl/RuntimeThread.h>

#include <pthread.h>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace android {
namespace hardware {
namespace details {

class TaskQueue {
  public:
    explicit TaskQueue(size_t limit) : mLimit(limit) {}

    bool push(const std::function<void()>& task, bool* startThread) {
        std::lock_guard<std::mutex> guard(mLock);
        // A full queue refuses the task, and push returns false without starting a thread.
        if (mQueue.size() >= mLimit) return false;
        mQueue.push_back(task);
        *startThread = !mThreadStarted;
        mThreadStarted = true;
        mCondition.notify_one();
        return true;
    }

    // The next task, or an empty function once finished.
    std::function<void()> wait() {
        std::unique_lock<std::mutex> lock(mLock);
        mCondition.wait(lock, [this] { return mFinished || !mQueue.empty(); });
        // Once finished, no further task is returned, and the thread's loop ends.
        if (mFinished) return nullptr;
        std::function<void()> task = std::move(mQueue.front());
        mQueue.pop_front();
        return task;
    }

    void finish() {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard<std::mutex> guard(mLock);
            mFinished = true;
            // The queued tasks are destroyed with dropped after the lock is released, so their
            // destructors run without mLock held.
            dropped.swap(mQueue);
            mCondition.notify_all();
        }
    }

  private:
    std::mutex mLock;
    std::condition_variable mCondition;
    std::deque<std::function<void()>> mQueue;
    size_t mLimit;
    bool mThreadStarted = false;
    bool mFinished = false;
};

TaskRunner::TaskRunner() = default;

TaskRunner::~TaskRunner() {
    // Tasks not yet started are dropped; a task that is already running finishes on the thread,
    // which then exits.
    if (mQueue) mQueue->finish();
}

void TaskRunner::start(size_t limit) {
    mQueue = std::make_shared<TaskQueue>(limit);
}

bool TaskRunner::push(const std::function<void()>& task) {
    // Before start there is no queue, so pushes fail; an empty function is refused as well.
    if (mQueue == nullptr || !task) return false;
    bool startThread = false;
    if (!mQueue->push(task, &startThread)) return false;
    if (startThread) {
        // The thread keeps the queue alive on its own, so the runner may go first.
        std::shared_ptr<TaskQueue> queue = mQueue;
        startRuntimeThread("hidl_oneway", [queue] {
            for (;;) {
                std::function<void()> next = queue->wait();
                if (!next) return;
                next();
            }
        });
    }
    return true;
}

}  // namespace details
}  // namespace hardware
}  // namespace android
