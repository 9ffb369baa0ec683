// Counts the frames the service's workers finish, through the workers' frame-done seam, for the
// service's tests and benchmarks. One counter (or other frame-done hook) at a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "WorkerThread.h"

namespace android {
namespace durazozavid {

class FrameCounter {
  public:
    FrameCounter() { WorkerThread::SetFrameDoneHook(&FrameCounter::OnFrame, this); }
    ~FrameCounter() { WorkerThread::SetFrameDoneHook(nullptr, nullptr); }

    // Waits up to 10 s until `count` frames are done; true when they are.
    bool WaitFor(uint64_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return done_.wait_for(lock, std::chrono::seconds(10), [&] { return frames_ >= count; });
    }
    uint64_t Frames() {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }

  private:
    static void OnFrame(void* context) {
        auto* self = static_cast<FrameCounter*>(context);
        std::lock_guard<std::mutex> lock(self->mutex_);
        ++self->frames_;
        self->done_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable done_;
    uint64_t frames_ = 0;
};

}  // namespace durazozavid
}  // namespace android
