/*
 * Keeps a fixed set of WorkerThreads, all started against the same Observer at construction, and
 * lends them to app pids: a free worker is marked lent and mapped to a pid, then returned to free
 * by ReleaseThread. Stop stops every worker and drops the map and the observer. The class takes no
 * lock of its own.
 */
#include "ThreadPool.h"

namespace android {
namespace durazozavid {

ThreadPool::ThreadPool(const sp<Observer>& observer) : observer_(observer), pidMap_(nullptr) {
    for (sp<WorkerThread>& worker : workers_) {
        worker = new WorkerThread();
        worker->Start(observer_);
    }
}

// Workers are tried in array order; nullptr when every one is lent. A pid already in the map gets
// its entry replaced.
sp<WorkerThread> ThreadPool::FindFreeThread(int pid) {
    for (const sp<WorkerThread>& worker : workers_) {
        if (worker->GetState() == WorkerThread::kStateFree) {
            worker->SetState(WorkerThread::kStateLent);
            pidMap_.replaceValueFor(pid, worker);
            return worker;
        }
    }
    return nullptr;
}

sp<WorkerThread> ThreadPool::FindThread(int pid) {
    // pidMap_ was built with nullptr as its null value, so an unknown pid yields nullptr.
    return pidMap_.valueFor(pid);
}

void ThreadPool::ReleaseThread(int pid) {
    const ssize_t index = pidMap_.indexOfKey(pid);
    // An unknown pid is ignored.
    if (index < 0) return;
    pidMap_.valueAt(index)->SetState(WorkerThread::kStateFree);
    pidMap_.removeItemsAt(index);
}

void ThreadPool::Stop() {
    for (const sp<WorkerThread>& worker : workers_) worker->Stop();
    pidMap_.clear();
    observer_.clear();
}

}  // namespace durazozavid
}  // namespace android
