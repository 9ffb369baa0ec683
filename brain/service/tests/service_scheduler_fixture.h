// A scheduler (DURazozavid) running in the test's own process, over a root laid out as a
// handset, with its control-daemon requests recorded and its threads stopped after each test.
#pragma once

#include <brain_testing/handset_sockets.h>
#include <control_daemon_backend.h>
#include <kestrel/kt_device.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "DURazozavid.h"
#include "WorkerThread.h"
#include "brain_test_env.h"
#include "frame_counter.h"
#include "service_test_env.h"

namespace android {
namespace durazozavid {

// Holds each worker after its frame (its brain has measured the sample) until the test lets it go
// on, so the test can look at the brains while no worker moves.
class FrameGate {
  public:
    FrameGate() { WorkerThread::SetFrameDoneHook(&FrameGate::OnFrame, this); }
    ~FrameGate() {
        // Open first: clearing the hook waits for the workers still inside OnFrame.
        Open();
        WorkerThread::SetFrameDoneHook(nullptr, nullptr);
    }
    FrameGate(const FrameGate&) = delete;
    FrameGate& operator=(const FrameGate&) = delete;

    // Waits up to 10 s until `count` frames are done; true when they are.
    bool WaitForFrames(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return frames_ >= count; });
    }
    // Lets the frames held now go on; later frames are held again.
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = frames_;
        changed_.notify_all();
    }
    // Lets every frame go on, now and later.
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    static void OnFrame(void* context) {
        auto* self = static_cast<FrameGate*>(context);
        std::unique_lock<std::mutex> lock(self->mutex_);
        const int frame = ++self->frames_;
        self->changed_.notify_all();
        self->changed_.wait(lock, [&] { return self->open_ || self->released_ >= frame; });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int frames_ = 0;
    int released_ = 0;
    bool open_ = false;
};

class SchedulerTest : public BrainTest {
  protected:
    void SetUp() override {
        BrainTest::SetUp();
        InstallHandset(root_);
        scheduler_ = new DURazozavid();
    }
    void TearDown() override {
        scheduler_->Stop();
        scheduler_.clear();
        BrainTest::TearDown();
    }

    std::string PerfReady() const { return root_.ReadFile(kestrel::kPerfReadyPath); }
    std::string Boost() const { return root_.ReadFile(kestrel::kFpsBoostEnablePath); }
    void SetPerfReady(const std::string& value) {
        ASSERT_TRUE(root_.WriteFile(kestrel::kPerfReadyPath, value));
    }
    void SetBoost(const std::string& value) {
        ASSERT_TRUE(root_.WriteFile(kestrel::kFpsBoostEnablePath, value));
    }

    void Resume(int pid, const char* package = "com.example.racer") {
        scheduler_->NotifyAppResume(package, pid);
    }
    void Pause(int pid, const char* package = "com.example.racer") {
        scheduler_->NotifyAppPause(package, pid);
    }
    void Died(int pid, const char* package = "com.example.racer") {
        scheduler_->NotifyAppDied(package, pid);
    }
    int Dumpsys(const std::string& command, const std::string& first = "",
                const std::string& second = "") {
        return scheduler_->Dumpsys(command, first, second);
    }
    bool Active(int pid) {
        const sp<WorkerThread> worker = scheduler_->GetThreadPool()->FindThread(pid);
        return worker != nullptr && worker->IsBrainActive();
    }

    control_daemon::ScopedRecording recording_;
    sp<DURazozavid> scheduler_;
};

// As above, with the simulated sample device served and its reader (the Observer) connected.
class DeviceSchedulerTest : public SchedulerTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(device_.Open());
        SchedulerTest::SetUp();
        ASSERT_TRUE(device_.WaitForReader(10000));
    }
    void TearDown() override {
        device_.Close();
        SchedulerTest::TearDown();
    }

    brain_testing::SampleDevice device_;
};

}  // namespace durazozavid
}  // namespace android
