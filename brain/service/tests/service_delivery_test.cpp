// Samples from the simulated device to the worker of their app: routing by pid, the one-sample
// slot, paused workers, the bypass, and a device that is missing or drops its reader.
#include <brain_testing/handset_sockets.h>
#include <platform/wait_until.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "service_scheduler_fixture.h"

namespace android {
namespace durazozavid {
namespace {

constexpr int kApp = 3100;

// Seconds between two samples' time stamps, as a brain measures a frame.
float Between(const PERF_SAMPLE& earlier, const PERF_SAMPLE& later) {
    return static_cast<float>((later.timestamp_us - earlier.timestamp_us) / 1e6);
}

class DeliveryTest : public DeviceSchedulerTest {
  protected:
    // Sends one sample and waits until the gate holds the frame numbered `frame`.
    bool Deliver(FrameGate& gate, const PERF_SAMPLE& sample, int frame) {
        return device_.Send(sample) && gate.WaitForFrames(frame);
    }
    // The frame time the brain of `pid` measured last (call while the gate holds the workers).
    float MeasuredBy(int pid) {
        return scheduler_->FindBrain(pid)->GetPreprocessor()->GetFrameTime();
    }

    SampleBuilder samples_{kApp};
};

TEST_F(DeliveryTest, SamplesReachOnlyTheWorkerOfTheirPid) {
    constexpr int kOther = 3200;
    Resume(kApp);
    Resume(kOther, "com.example.chess");
    SampleBuilder other(kOther);
    SampleBuilder stranger(9999);
    // Frame lengths apart, so a frame time tells which two samples a brain measured.
    const SampleBuilder::Frame appFrame{10.0};
    const SampleBuilder::Frame otherFrame{30.0};
    const SampleBuilder::Frame strangerFrame{7.0};
    FrameGate gate;

    const PERF_SAMPLE app1 = samples_.Next(appFrame);
    ASSERT_TRUE(Deliver(gate, app1, 1));
    EXPECT_EQ(0.0f, MeasuredBy(kApp));  // a first sample gives no frame time
    gate.Release();

    const PERF_SAMPLE other1 = other.Next(otherFrame);
    ASSERT_TRUE(Deliver(gate, other1, 2));
    EXPECT_EQ(0.0f, MeasuredBy(kApp));
    EXPECT_EQ(0.0f, MeasuredBy(kOther));
    gate.Release();

    // A sample of a pid nobody listens to reaches no worker: the next frame is the app's.
    ASSERT_TRUE(device_.Send(stranger.Next(strangerFrame)));
    const PERF_SAMPLE app2 = samples_.Next(appFrame);
    ASSERT_TRUE(Deliver(gate, app2, 3));
    EXPECT_FLOAT_EQ(Between(app1, app2), MeasuredBy(kApp));
    EXPECT_EQ(0.0f, MeasuredBy(kOther));
    gate.Release();

    const PERF_SAMPLE other2 = other.Next(otherFrame);
    ASSERT_TRUE(Deliver(gate, other2, 4));
    EXPECT_FLOAT_EQ(Between(other1, other2), MeasuredBy(kOther));
    EXPECT_FLOAT_EQ(Between(app1, app2), MeasuredBy(kApp));
}

TEST_F(DeliveryTest, BypassReadsAndDropsSamples) {
    Resume(kApp);
    const sp<WorkerThread> worker = scheduler_->GetThreadPool()->FindThread(kApp);
    ASSERT_NE(nullptr, worker);
    FrameGate gate;
    const PERF_SAMPLE before = samples_.Next();
    ASSERT_TRUE(Deliver(gate, before, 1));

    // The worker stays held, so a sample handed to it would wait in its slot.
    scheduler_->GetObserver()->ByPassUpdate(true);
    ASSERT_TRUE(device_.Send(samples_.Next()));
    // A sample of a pid nobody listens to is dropped whatever the flag says; once the reader has
    // taken it, it is done with the bypassed one.
    ASSERT_TRUE(device_.Send(SampleBuilder(9999).Next()));
    ASSERT_TRUE(device_.WaitUntilRead(10000));
    EXPECT_FALSE(worker->HasPendingSample());
    scheduler_->GetObserver()->ByPassUpdate(false);

    // The brain's next frame measures the sample after the bypass against the one before it.
    const PERF_SAMPLE after = samples_.Next();
    ASSERT_TRUE(device_.Send(after));
    gate.Release();
    ASSERT_TRUE(gate.WaitForFrames(2));
    EXPECT_FLOAT_EQ(Between(before, after), MeasuredBy(kApp));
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

// A gate (or counter) is destroyed as soon as its test is done with it: replacing the hook must
// wait for a worker still inside it, here one that the gate holds.
TEST_F(SchedulerTest, ReplacingTheFrameDoneHookWaitsForTheWorkerInsideIt) {
    SampleBuilder samples(kApp);
    Resume(kApp);
    const sp<WorkerThread> worker = scheduler_->GetThreadPool()->FindThread(kApp);
    ASSERT_NE(nullptr, worker);
    FrameGate gate;
    worker->Update(samples.Next());
    ASSERT_TRUE(gate.WaitForFrames(1));

    std::future<void> replaced =
        std::async(std::launch::async, [] { WorkerThread::SetFrameDoneHook(nullptr, nullptr); });
    // Nothing lets the worker out of the gate for this long, so the replacement must still wait.
    EXPECT_EQ(std::future_status::timeout, replaced.wait_for(std::chrono::milliseconds(200)));
    gate.Open();
    EXPECT_EQ(std::future_status::ready, replaced.wait_for(std::chrono::seconds(10)));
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
    ASSERT_TRUE(platform::WaitUntil([&] { return failures() > 0; }, std::chrono::seconds(5),
                                    std::chrono::milliseconds(50)));
    // Retries come about once a second, not in a busy loop.
    const auto before = failures();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(failures() - before, 1);

    brain_testing::SampleDevice device;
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
