// Samples from the simulated device to the worker of their app: routing by pid, the one-sample
// slot, paused workers, the bypass, and a device that is missing or drops its reader.
#include <brain_sim/Sockets.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "service_scheduler_fixture.h"

namespace android {
namespace durazozavid {
namespace {

constexpr int kApp = 3100;

class DeliveryTest : public DeviceSchedulerTest {
  protected:
    SampleBuilder samples_{kApp};
};

TEST_F(DeliveryTest, SamplesReachOnlyTheWorkerOfTheirPid) {
    FrameCounter frames;
    Resume(kApp);
    // The worker keeps only the newest sample: hand over one at a time.
    for (uint64_t i = 1; i <= 3; ++i) {
        ASSERT_TRUE(device_.Send(samples_.Next()));
        ASSERT_TRUE(frames.WaitFor(i));
    }

    SampleBuilder stranger(9999);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(device_.Send(stranger.Next()));
    ASSERT_TRUE(device_.Send(samples_.Next()));
    ASSERT_TRUE(frames.WaitFor(4));
    EXPECT_EQ(4u, frames.Frames());
}

TEST_F(DeliveryTest, BypassReadsAndDropsSamples) {
    FrameCounter frames;
    Resume(kApp);
    scheduler_->GetObserver()->ByPassUpdate(true);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(device_.Send(samples_.Next()));
    scheduler_->GetObserver()->ByPassUpdate(false);
    // The bypassed samples may still be in the socket when the flag clears; send until one
    // arrives, then check that not all of them went through.
    ASSERT_TRUE(device_.Send(samples_.Next()));
    ASSERT_TRUE(frames.WaitFor(1));
    EXPECT_LT(frames.Frames(), 4u);
}

TEST_F(DeliveryTest, ReadingGoesOnAfterTheDeviceDropsItsReader) {
    FrameCounter frames;
    Resume(kApp);
    ASSERT_TRUE(device_.Send(samples_.Next()));
    ASSERT_TRUE(frames.WaitFor(1));
    device_.DropReader();
    ASSERT_TRUE(device_.WaitForReader(10000));
    ASSERT_TRUE(device_.Send(samples_.Next()));
    ASSERT_TRUE(frames.WaitFor(2));
}

// Blocks the worker after its first frame until released.
class FrameGate {
  public:
    FrameGate() { WorkerThread::SetFrameDoneHook(&FrameGate::OnFrame, this); }
    ~FrameGate() {
        Open();
        WorkerThread::SetFrameDoneHook(nullptr, nullptr);
    }
    bool WaitForFrames(int n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return frames_ >= n; });
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    static void OnFrame(void* context) {
        auto* self = static_cast<FrameGate*>(context);
        std::unique_lock<std::mutex> lock(self->mutex_);
        ++self->frames_;
        self->changed_.notify_all();
        self->changed_.wait(lock, [&] { return self->open_; });
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int frames_ = 0;
    bool open_ = false;
};

TEST_F(SchedulerTest, APendingSampleIsReplacedByANewerOne) {
    SampleBuilder samples(kApp);
    Resume(kApp);
    const sp<WorkerThread> worker = scheduler_->GetThreadPool()->FindThread(kApp);
    ASSERT_NE(nullptr, worker);
    const PERF_SAMPLE first = samples.Next();
    const PERF_SAMPLE second = samples.Next();
    const PERF_SAMPLE third = samples.Next();
    {
        FrameGate gate;
        worker->Update(first);
        ASSERT_TRUE(gate.WaitForFrames(1));
        worker->Update(second);
        worker->Update(third);
        gate.Open();
        ASSERT_TRUE(gate.WaitForFrames(2));
    }
    // The brain measured the third sample against the first: the second never reached it.
    const float expected_s = (third.timestamp_us - first.timestamp_us) / 1e6f;
    EXPECT_FLOAT_EQ(expected_s, scheduler_->GetCurrentBrain()->GetPreprocessor()->GetFrameTime());
}

TEST_F(SchedulerTest, WorkersOfPausedAppsDropSamplesAndKeepTheirBrain) {
    SampleBuilder samples(kApp);
    Resume(kApp);
    const sp<WorkerThread> worker = scheduler_->GetThreadPool()->FindThread(kApp);
    const sp<Brain> brain = worker->GetBrain();

    const sp<Brain> other = new Brain(kApp + 1, "com.example.other");
    worker->SetBrain(other);
    EXPECT_TRUE(Logged('E', "Error, try to setBrain on an active thread"));
    EXPECT_EQ(brain, worker->GetBrain());

    Utils::loglevel_ = 3;
    Pause(kApp);
    worker->Update(samples.Next());
    EXPECT_TRUE(Logged('D', "update - not running"));
    EXPECT_EQ(nullptr, worker->GetBrain());
    EXPECT_EQ(-1, worker->ApplyConfig({}));
    EXPECT_TRUE(Logged('E', "fail to apply config, Brain is NULL"));
}

TEST_F(SchedulerTest, ObserverOpensTheDeviceOnceItAppears) {
    const auto failures = [&] {
        const std::vector<std::string> lines = capture_.Lines();
        return std::count(lines.begin(), lines.end(), Line('E', "open /dev/kt_ctl fail"));
    };
    for (int i = 0; i < 100 && failures() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GT(failures(), 0);
    // Retries come about once a second, not in a busy loop.
    const auto before = failures();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(failures() - before, 1);

    brain_sim::SampleDevice device;
    ASSERT_TRUE(device.Open());
    ASSERT_TRUE(device.WaitForReader(10000));
    FrameCounter frames;
    Resume(kApp);
    SampleBuilder samples(kApp);
    ASSERT_TRUE(device.Send(samples.Next()));
    EXPECT_TRUE(frames.WaitFor(1));
}

}  // namespace
}  // namespace durazozavid
}  // namespace android
