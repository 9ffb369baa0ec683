// The scheduler's four workers, lent to apps by pid.
//
// Every operation runs on a binder thread with the scheduler lock held; the pool has no lock of
// its own.
#pragma once

#include <utils/KeyedVector.h>
#include <utils/LightRefBase.h>
#include <utils/RefBase.h>

#include <array>
#include <cstddef>

#include "Observer.h"
#include "WorkerThread.h"

namespace android {
namespace durazozavid {

class ThreadPool : public LightRefBase<ThreadPool> {
  public:
    static constexpr size_t kWorkerCount = 4;

    // Creates the four workers and starts them in index order.
    explicit ThreadPool(const sp<Observer>& observer);

    // The first free worker in index order, now lent and mapped to pid; null when all are lent.
    sp<WorkerThread> FindFreeThread(int pid);
    // The worker mapped to pid, or null.
    sp<WorkerThread> FindThread(int pid);
    // Frees the worker mapped to pid; nothing when pid holds none.
    void ReleaseThread(int pid);

    const sp<WorkerThread>& GetWorker(size_t index) const { return workers_[index]; }
    // Ends every worker (tests; the service never stops its pool).
    void Stop();

  private:
    sp<Observer> observer_;
    std::array<sp<WorkerThread>, kWorkerCount> workers_;
    DefaultKeyedVector<int, sp<WorkerThread>> pidMap_;
};

}  // namespace durazozavid
}  // namespace android
