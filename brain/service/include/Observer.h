// The "Observer" thread: reads each frame's PERF_SAMPLE from the kernel module's device
// /dev/kt_ctl and hands it to the worker registered for the sample's pid.
//
// The device is opened once, write-only, and kept. While it cannot be opened the open is retried
// about once a second; after a failed read the next one waits, 10 ms at first and doubling up to
// one second while reads keep failing, so a broken device never keeps a core busy. With the
// bypass flag set, samples are read and dropped.
//
// Locks: the listener lock guards the listener map and every dispatch, and is taken before a
// worker's lock (WorkerThread::Update runs under it). The scheduler lock, when held, comes first.
#pragma once

#include <utils/Condition.h>
#include <utils/KeyedVector.h>
#include <utils/Mutex.h>
#include <utils/Thread.h>

#include <atomic>

#include "PerfRecords.h"

namespace android {
namespace durazozavid {

class WorkerThread;

class Observer : public Thread {
  public:
    static constexpr int64_t kOpenRetry_ns = 1000000000LL;
    static constexpr int64_t kFirstReadRetry_ns = 10000000LL;
    static constexpr int64_t kMaxReadRetry_ns = 1000000000LL;

    Observer();

    // Routes one sample to the worker of its pid; samples of other pids are dropped.
    void Update(const PERF_SAMPLE* sample);
    // Maps pid to worker, replacing an earlier entry.
    void RegisterListener(int pid, const sp<WorkerThread>& worker);
    // Removes the pid's entry, whichever worker it names.
    void UnregisterListener(int pid, const sp<WorkerThread>& worker);
    void ByPassUpdate(bool bypass) { bypass_.store(bypass); }
    bool IsBypassed() const { return bypass_.load(); }
    // True while a worker is registered for pid.
    bool HasListener(int pid);

    // Ends the thread, closes the device and forgets the workers; the service itself never stops
    // its observer. A read blocked on a simulated device is ended by shutting its socket down; on
    // a real device the thread ends after the next sample.
    void Stop();

  private:
    bool threadLoop() override;
    // Waits up to `duration_ns`, or until Stop.
    void pause(int64_t duration_ns);

    DefaultKeyedVector<int, sp<WorkerThread>> listeners_;
    std::atomic<int> fd_{-1};
    Mutex listenerLock_;
    std::atomic<bool> bypass_{false};
    Mutex pauseMutex_;
    Condition pauseCondition_;
};

}  // namespace durazozavid
}  // namespace android
