// A worker of the scheduler's pool: holds one app's brain, keeps the newest sample of that app in
// a one-sample slot and runs the brain's frame (Update, then Predict) on its own thread.
//
// States: free (pool state 0, inactive, no brain) -> lent (pool state 1, set by the pool) ->
// active (SetBrain bound a brain and registered with the Observer) -> inactive without a brain
// (PauseBrain) -> free (the pool releases it).
//
// Threads and locks: the Observer thread calls Update while it holds its listener lock; binder
// threads (under the scheduler lock) call SetBrain, PauseBrain, ApplyConfig and the pool state.
// The worker lock guards the brain, the slot and the pending flag, and is held for a whole frame,
// so the Observer waits for the frame in progress before it hands over the next sample. SetBrain
// and PauseBrain never hold the worker lock while they call into the Observer.
#pragma once

#include <utils/Condition.h>
#include <utils/Mutex.h>
#include <utils/Thread.h>

#include <atomic>

#include "Brain.h"
#include "PerfRecords.h"

namespace android {
namespace durazozavid {

class Observer;

class WorkerThread : public Thread {
  public:
    static constexpr int kStateFree = 0;
    static constexpr int kStateLent = 1;

    // Test seam: called on the worker thread after every sample it took from its slot, once the
    // frame is done and the worker lock released. Null (the default) costs one load per frame.
    // Setting a hook (null included) waits until no worker is inside the previous one, so its
    // context may be destroyed as soon as the call returns; a hook that blocks must be let go
    // before it is replaced.
    using FrameDoneHook = void (*)(void* context);
    static void SetFrameDoneHook(FrameDoneHook hook, void* context);

    WorkerThread();

    // Keeps the observer and runs the thread "WorkThread" at priority -20.
    status_t Start(const sp<Observer>& observer);
    // Binds `brain`, registers with the Observer for its pid and wakes the thread. A worker that
    // still holds a brain keeps it and logs an error.
    void SetBrain(const sp<Brain>& brain);
    // Unregisters from the Observer, deactivates, pauses the brain (preprocessor, calibrator,
    // selector), drops a pending sample and unbinds the brain. Only while active.
    void PauseBrain();
    // Takes a sample of the bound app; replaces one that is still pending. Dropped while inactive.
    void Update(const PERF_SAMPLE& sample);
    // Whether a sample waits for the thread's next frame.
    bool HasPendingSample();
    bool IsBrainActive() const { return active_.load(); }
    // Brain::ApplyConfig of the bound brain under the worker lock; -1 without a brain.
    int ApplyConfig(const ConfigParams& configs);

    void SetState(int state) { state_.store(state); }
    int GetState() const { return state_.load(); }
    // The bound brain (null when none).
    sp<Brain> GetBrain();

    // Ends the thread and drops the observer; the service itself never stops its workers.
    void Stop();

  private:
    bool threadLoop() override;
    void runFrame();
    void waitForActivation();

    std::atomic<bool> active_{false};
    sp<Brain> brain_;
    sp<Observer> observer_;
    Mutex activationMutex_;
    Condition activationCondition_;
    Condition sampleCondition_;
    std::atomic<int> state_{kStateFree};
    Mutex workerLock_;
    PERF_SAMPLE slot_{};
    bool pending_ = false;
};

}  // namespace durazozavid
}  // namespace android
