// The life of a resume. The framework's notifyAppResume reaches VelmoraBrain::notifyAppResume
// on one of the 3 binder threads, which calls NotifyAppResume here synchronously; under the
// scheduler lock OnResumeWithConfig asks ThreadPool::FindFreeThread for the first free of the
// four WorkerThreads (none free: logged, nothing bound), gets the pid's Brain from GetBrain
// (kept from an earlier resume, or created: Brain::Init builds the QtablePredictor, the
// Preprocessor, the Selector with its tables and the Calibrator over it), and hands it to the
// worker, whose SetBrain registers the worker with the Observer for the pid
// (Observer::RegisterListener) and wakes it. NotifyKestrel(pid) then writes the pid to the
// kernel module's perf_ready and Selector::OnResume its boost mode to fps_boost_enable; the
// binder call returns. For every frame after that, the "Observer" thread's PERF_SAMPLE ioctl on
// /dev/kt_ctl returns a sample, Observer::Update passes it to the pid's worker
// (WorkerThread::Update copies it into a one-sample slot, replacing one not yet taken), and the
// worker thread runs Brain::Update (preprocess, train the predictor and averagers unless the
// frame was long, feed the Calibrator) and Brain::Predict (predicted instructions and cache
// misses, the budget from Calibrator::GetAllowTime). Selector::Update picks the cheapest point
// that fits (ChooseOperatingPoint) and SelectorRequests::Apply sends it, still on the worker
// thread, as ControlDaemon::Adjust requests for the cluster's CPU and for the DDR;
// Calibrator::SetInfoTo and PostUpdate close the frame.
//
// The core of the brain service: one Brain per app process (by pid), the Observer thread, the
// pool of four workers, and the foreground app's binding to them.
//
// VelmoraBrain forwards the framework's resume, pause and death notifications and the dumpsys
// commands on binder threads. Each public entry holds the scheduler lock from start to end; the
// On*/GetBrain/NotifyKestrel/ApplyParamToCurrBrain steps run with it held. Lock order: the
// scheduler lock, then the Observer's listener lock, then a worker's lock.
//
// A brain outlives its app's pauses (what it learned carries over to the next resume) and is
// dropped when the app dies or a dumpsys command rebuilds it.
//
// Construction starts the daemon thread "DURazozavidDaemon" (priority 0), the "Observer"
// (priority -20) and the four "WorkThread"s (priority -20). The service never stops them; Stop()
// exists for tests that build a scheduler in their own process.
#pragma once

#include <utils/KeyedVector.h>
#include <utils/Mutex.h>

#include <atomic>
#include <string>

#include "Brain.h"
#include "Observer.h"
#include "PerfRecords.h"
#include "ThreadBase.h"
#include "ThreadPool.h"

namespace android {
namespace durazozavid {

class DURazozavid : public ThreadBase {
  public:
    DURazozavid();
    ~DURazozavid() override;

    void NotifyAppResume(const char* packageName, int pid);
    void NotifyAppPause(const char* packageName, int pid);
    void NotifyAppDied(const char* packageName, int pid);
    // A dumpsys command (see DURazozavidDumpsys.cpp): 0 when handled, -1 otherwise.
    int Dumpsys(const std::string& command, const std::string& firstArgument,
                const std::string& secondArgument);

    // Scheduler steps; the caller holds the scheduler lock.
    // Binds pid's brain (created when missing, with `configs` when given) to a free worker and
    // makes it current; tells the kernel module to sample pid in any case.
    void OnResumeWithConfig(int pid, const ConfigParams* configs, const std::string& packageName);
    sp<Brain> GetBrain(int pid, const ConfigParams* configs, const std::string& packageName);
    void OnPause(int pid, const std::string& packageName);
    void OnDied(int pid, const std::string& packageName);
    // Writes value to the kernel module's perf_ready parameter.
    void NotifyKestrel(int value);
    // A setting batch for the current brain: rebuilds it with the batch (reset) or applies the
    // batch to it. 0 or -1.
    int ApplyParamToCurrBrain(std::string& text, bool reset);
    // Splits "cmd,param1,param2,..." into records; -1 (nothing added) unless the field count is a
    // multiple of 3. Leaves the last field in text.
    static int ParseCmd(std::string& text, ConfigParams& out);

    // Views for tests and tools.
    sp<Brain> GetCurrentBrain();
    sp<Brain> FindBrain(int pid);
    const sp<Observer>& GetObserver() const { return observer_; }
    const sp<ThreadPool>& GetThreadPool() const { return threadPool_; }

    // Ends every thread of the scheduler and drops its brains.
    void Stop();

  private:
    // A global switch command: stores the value and rebuilds the current brain under it.
    int switchFlag(std::atomic<bool>& flag, const std::string& value);
    // Pause steps shared by OnPause and OnDied.
    void pauseWorker(int pid);

    DefaultKeyedVector<int, sp<Brain>> brains_;
    sp<Observer> observer_;
    sp<ThreadPool> threadPool_;
    sp<Brain> currentBrain_;
    std::atomic<bool> disabled_{false};
    Mutex schedulerLock_;
};

}  // namespace durazozavid
}  // namespace android
