#include "WorkerThread.h"

#include <utils/ThreadDefs.h>

#include <mutex>
#include <shared_mutex>

#include "Observer.h"
#include "ServiceMessages.h"
#include "Utils.h"

namespace android {
namespace durazozavid {

namespace {

// Set by tests before samples flow and cleared after. Workers call the hook under a shared hold
// of the lock and a new hook is set under an exclusive one, so once SetFrameDoneHook returns no
// worker is still inside the previous hook: a test may destroy its context right after (a worker
// that was woken inside it may otherwise still be about to touch it).
std::atomic<WorkerThread::FrameDoneHook> gFrameDoneHook{nullptr};
void* gFrameDoneContext = nullptr;  // guarded by FrameDoneLock()

std::shared_mutex& FrameDoneLock() {
    static auto* lock = new std::shared_mutex;  // outlives static destructors
    return *lock;
}

void RunFrameDoneHook() {
    std::shared_lock<std::shared_mutex> hold(FrameDoneLock());
    if (WorkerThread::FrameDoneHook hook = gFrameDoneHook.load()) hook(gFrameDoneContext);
}

}  // namespace

void WorkerThread::SetFrameDoneHook(FrameDoneHook hook, void* context) {
    std::unique_lock<std::shared_mutex> hold(FrameDoneLock());
    gFrameDoneContext = context;
    gFrameDoneHook.store(hook);
}

WorkerThread::WorkerThread() : Thread(true) {}

status_t WorkerThread::Start(const sp<Observer>& observer) {
    observer_ = observer;
    return run("WorkThread", PRIORITY_HIGHEST);
}

void WorkerThread::SetBrain(const sp<Brain>& brain) {
    int pid;
    {
        Mutex::Autolock lock(workerLock_);
        if (brain_ != nullptr) {
            AIS_LOGE("%s", msg::kSetBrainOnActive);
            return;
        }
        brain_ = brain;
        pid = brain->GetPid();
    }
    observer_->RegisterListener(pid, this);
    Mutex::Autolock lock(activationMutex_);
    active_.store(true);
    activationCondition_.signal();
}

void WorkerThread::PauseBrain() {
    int pid = 0;
    {
        Mutex::Autolock lock(workerLock_);
        if (brain_ != nullptr) pid = brain_->GetPid();
    }
    observer_->UnregisterListener(pid, this);
    active_.store(false);
    Mutex::Autolock lock(workerLock_);
    if (brain_ != nullptr) brain_->Pause();
    pending_ = false;
    brain_.clear();
}

void WorkerThread::Update(const PERF_SAMPLE& sample) {
    if (!active_.load()) {
        AIS_LOGD("%s", msg::kUpdateNotRunning);
        return;
    }
    Mutex::Autolock lock(workerLock_);
    slot_ = sample;
    pending_ = true;
    sampleCondition_.signal();
}

bool WorkerThread::HasPendingSample() {
    Mutex::Autolock lock(workerLock_);
    return pending_;
}

int WorkerThread::ApplyConfig(const ConfigParams& configs) {
    Mutex::Autolock lock(workerLock_);
    if (brain_ == nullptr) {
        AIS_LOGE("%s", msg::kApplyConfigNoBrain);
        return -1;
    }
    return brain_->ApplyConfig(configs);
}

sp<Brain> WorkerThread::GetBrain() {
    Mutex::Autolock lock(workerLock_);
    return brain_;
}

void WorkerThread::Stop() {
    requestExit();
    {
        Mutex::Autolock lock(workerLock_);
        sampleCondition_.broadcast();
    }
    {
        Mutex::Autolock lock(activationMutex_);
        activationCondition_.broadcast();
    }
    join();
    observer_.clear();
}

bool WorkerThread::threadLoop() {
    while (!exitPending()) {
        if (active_.load()) {
            runFrame();
        } else {
            waitForActivation();
        }
    }
    return false;
}

void WorkerThread::runFrame() {
    {
        Mutex::Autolock lock(workerLock_);
        while (!pending_) {
            if (exitPending()) return;
            sampleCondition_.wait(workerLock_);
        }
        pending_ = false;
        if (brain_ != nullptr) {
            brain_->Update(&slot_);
            brain_->Predict();
        } else {
            AIS_LOGD("%s", msg::kBrainIsNull);
        }
    }
    if (gFrameDoneHook.load(std::memory_order_relaxed) != nullptr) RunFrameDoneHook();
}

void WorkerThread::waitForActivation() {
    AIS_LOGD("%s", msg::kWaitCond);
    Mutex::Autolock lock(activationMutex_);
    while (!active_.load()) {
        if (exitPending()) return;
        activationCondition_.wait(activationMutex_);
    }
    AIS_LOGD("%s", msg::kNotifiedCond);
}

}  // namespace durazozavid
}  // namespace android
