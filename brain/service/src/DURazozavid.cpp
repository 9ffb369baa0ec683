/*
 * Carries out the scheduler's resume, pause and death steps and writes the pid the kernel module
 * samples. Each Notify entry holds the scheduler lock and does nothing while disabled_ is set.
 * Resume finds a free worker, binds the pid's brain from brains_ (created on first use) and writes
 * the pid. pauseWorker writes -1, pauses and unbinds the worker and returns it to the pool. Brains
 * leave brains_ only in OnDied and Stop.
 */
#include "DURazozavid.h"

#include <fcntl.h>
#include <platform/root.h>
#include <unistd.h>
#include <utils/ThreadDefs.h>

#include <kestrel/kt_device.h>

#include "ServiceMessages.h"
#include "Utils.h"

namespace android {
namespace durazozavid {

// The nullptr default is what valueFor returns for an unknown pid, so FindBrain gives null then.
DURazozavid::DURazozavid() : brains_(nullptr) {
    run("DURazozavidDaemon", PRIORITY_NORMAL);
    observer_ = new Observer();
    observer_->run("Observer", PRIORITY_HIGHEST);
    threadPool_ = new ThreadPool(observer_);
}

DURazozavid::~DURazozavid() = default;

// Active workers are paused, and so unregistered from the Observer, before the Observer and then
// the pool are stopped; the brains are dropped last.
void DURazozavid::Stop() {
    requestExit();
    join();
    {
        Mutex::Autolock lock(schedulerLock_);
        for (size_t i = 0; i < ThreadPool::kWorkerCount; ++i) {
            const sp<WorkerThread>& worker = threadPool_->GetWorker(i);
            if (worker->IsBrainActive()) worker->PauseBrain();
        }
    }
    observer_->Stop();
    threadPool_->Stop();
    Mutex::Autolock lock(schedulerLock_);
    currentBrain_.clear();
    brains_.clear();
}

void DURazozavid::NotifyKestrel(int value) {
    const std::string path = platform::RootPath(kestrel::kPerfReadyPath);
    // A failed open is only logged, so a resume or pause carries on without the kernel module
    // being told.
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        AIS_LOGE("%s", msg::kPerfReadyOpenFail);
        return;
    }
    const std::string text = std::to_string(value);
    const ssize_t written = write(fd, text.data(), text.size());
    (void)written;  // the module's answer to a write is not looked at
    close(fd);
}

void DURazozavid::NotifyAppResume(const char* packageName, int pid) {
    Mutex::Autolock lock(schedulerLock_);
    if (disabled_.load()) {
        AIS_LOGD("%s", msg::kSkipResume);
        return;
    }
    OnResumeWithConfig(pid, nullptr, packageName);
}

void DURazozavid::OnResumeWithConfig(int pid, const ConfigParams* configs,
                                     const std::string& packageName) {
    const sp<WorkerThread> bound = threadPool_->FindThread(pid);
    // A pid whose worker is still active is a duplicate resume: nothing changes and the kernel
    // module is not written.
    if (bound != nullptr && bound->IsBrainActive()) {
        AIS_LOGE(msg::kDuplicateResume, pid);
        return;
    }
    AIS_LOGI(msg::kOnResume, pid);
    const sp<WorkerThread> worker = threadPool_->FindFreeThread(pid);
    // Without a free worker currentBrain_ is left as it was.
    if (worker != nullptr) {
        currentBrain_ = GetBrain(pid, configs, packageName);
        worker->SetBrain(currentBrain_);
    } else {
        AIS_LOGE("%s", msg::kNoWorker);
    }
    NotifyKestrel(pid);
    if (currentBrain_ != nullptr) currentBrain_->GetSelector()->OnResume();
    // The selector's resume puts its DDR and boost modes back to their defaults; a rebuilt
    // brain's batch is applied once more so that those settings hold as well.
    if (worker != nullptr && configs != nullptr) worker->ApplyConfig(*configs);
}

sp<Brain> DURazozavid::GetBrain(int pid, const ConfigParams* configs,
                                const std::string& packageName) {
    // `configs` is used only when the brain is created; an existing brain keeps its settings here.
    if (brains_.indexOfKey(pid) < 0) {
        AIS_LOGE(msg::kCreateBrain, pid);
        const sp<Brain> brain =
            configs != nullptr ? new Brain(pid, configs, packageName) : new Brain(pid, packageName);
        // The map holds the brain across pauses, so a later resume of the same pid finds what it
        // learned.
        brains_.add(pid, brain);
    } else {
        AIS_LOGD(msg::kFoundBrain, pid);
    }
    return brains_.valueFor(pid);
}

void DURazozavid::NotifyAppPause(const char* packageName, int pid) {
    Mutex::Autolock lock(schedulerLock_);
    if (disabled_.load()) {
        AIS_LOGD("%s", msg::kSkipPause);
        return;
    }
    OnPause(pid, packageName);
}

void DURazozavid::OnPause(int pid, const std::string& /*packageName*/) {
    pauseWorker(pid);
}

void DURazozavid::pauseWorker(int pid) {
    AIS_LOGI(msg::kOnPause, pid);
    // -1 is written before the lookup, so sampling stops even when no active worker is found.
    NotifyKestrel(-1);
    const sp<WorkerThread> worker = threadPool_->FindThread(pid);
    if (worker != nullptr && worker->IsBrainActive()) {
        worker->PauseBrain();
        // The worker goes back to the pool only after PauseBrain has unregistered and unbound it.
        threadPool_->ReleaseThread(pid);
        currentBrain_.clear();
    } else {
        AIS_LOGW("%s", msg::kPauseNoWorker);
    }
}

void DURazozavid::NotifyAppDied(const char* packageName, int pid) {
    Mutex::Autolock lock(schedulerLock_);
    if (disabled_.load()) {
        AIS_LOGD("%s", msg::kSkipDied);
        return;
    }
    OnDied(pid, packageName);
}

void DURazozavid::OnDied(int pid, const std::string& /*packageName*/) {
    // A pid without a brain skips the pause steps and the write to the kernel module entirely.
    if (brains_.indexOfKey(pid) < 0) return;
    pauseWorker(pid);
    AIS_LOGI(msg::kOnDied, pid);
    // Removing the entry drops the map's reference; the worker already unbound the brain in
    // pauseWorker.
    brains_.removeItem(pid);
}

sp<Brain> DURazozavid::GetCurrentBrain() {
    Mutex::Autolock lock(schedulerLock_);
    return currentBrain_;
}

sp<Brain> DURazozavid::FindBrain(int pid) {
    Mutex::Autolock lock(schedulerLock_);
    return brains_.valueFor(pid);
}

}  // namespace durazozavid
}  // namespace android
