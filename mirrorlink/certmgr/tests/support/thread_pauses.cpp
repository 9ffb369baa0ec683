/*
 * Lets a test stop the manager's threads at pause points through one hook, installed for the
 * object's lifetime. Each thread that reaches a point records its kernel thread id. If the point
 * is held, the thread then waits on the shared condition variable until Release, the destructor or
 * 20 seconds end the wait. One mutex and one condition variable guard held_, reached_ and
 * held_too_long_ for both the hook threads and the test thread.
 */
#include "thread_pauses.h"

#include <chrono>

#include "osal_testing/thread_sleep.h"

namespace mlcert_test {

ThreadPauses::ThreadPauses() {
    mlcert::SetPauseHook(Hook, this);
}

ThreadPauses::~ThreadPauses() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Clearing held_ before the hook is removed wakes every waiting thread, so the removal
        // below does not wait up to 20 seconds.
        held_.clear();
        changed_.notify_all();
    }
    mlcert::SetPauseHook(nullptr, nullptr);  // waits for the threads still inside the hook
}

void ThreadPauses::Hook(mlcert::PausePoint point, uint32_t, void* context) {
    static_cast<ThreadPauses*>(context)->Reach(point);
}

void ThreadPauses::Reach(mlcert::PausePoint point) {
    std::unique_lock<std::mutex> hold(lock_);
    // A later arrival overwrites the id, so WaitUntilReached reports the most recent thread.
    reached_[point] = osal::testing::CurrentTid();
    changed_.notify_all();
    if (!changed_.wait_for(hold, std::chrono::seconds(20),
                           [&] { return held_.count(point) == 0; })) {
        held_too_long_ = true;
    }
}

void ThreadPauses::Hold(mlcert::PausePoint point) {
    std::lock_guard<std::mutex> hold(lock_);
    held_.insert(point);
}

void ThreadPauses::Release(mlcert::PausePoint point) {
    std::lock_guard<std::mutex> hold(lock_);
    held_.erase(point);
    changed_.notify_all();
}

bool ThreadPauses::WaitUntilReached(mlcert::PausePoint point, pid_t* tid) {
    std::unique_lock<std::mutex> hold(lock_);
    bool reached = changed_.wait_for(hold, std::chrono::seconds(20),
                                     [&] { return reached_.count(point) != 0; });
    if (reached && tid != nullptr) *tid = reached_[point];
    return reached;
}

bool ThreadPauses::held_too_long() const {
    std::lock_guard<std::mutex> hold(lock_);
    return held_too_long_;
}

}  // namespace mlcert_test
