// The stage framework and the learning and hyper-speed-up stages on their own.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <log/log_capture.h>

#include "CalibratorStageBase.h"
#include "CalibratorStages.h"
#include "calibrator_harness.h"

namespace calibtest {
namespace {

using namespace android::durazozavid::CalibratorLibs;
using namespace android::durazozavid::CalibratorStages;
using android::durazozavid::Utils;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(CalibratorAllowTimeFunctions, WorkedExamples) {
    EXPECT_EQ(MapAllowTimeToLevel(0.2f), 0.5f);
    EXPECT_EQ(MapAllowTimeToLevel(-0.3f), 0.0f);
    EXPECT_TRUE(std::signbit(MapAllowTimeToLevel(-0.3f)));
    EXPECT_EQ(MapAllowTimeToLevel(16.0f), 16.0f);
    EXPECT_EQ(MapAllowTimeToLevel(7.2f), 7.5f);
    EXPECT_EQ(MapAllowTimeToLevel(7.5f), 7.5f);
    EXPECT_EQ(MapAllowTimeToLevel(7.51f), 8.0f);

    EXPECT_EQ(TruncateToValidAllowTime(0.4f, 60), 1.0f);
    EXPECT_EQ(TruncateToValidAllowTime(20.0f, 60), 16.666668f);
    EXPECT_EQ(TruncateToValidAllowTime(60.0f, 10), 50.0f);
    EXPECT_EQ(TruncateToValidAllowTime(25.0f, 120), 8.333334f);
    EXPECT_EQ(TruncateToValidAllowTime(60.0f, 0), 50.0f);
    EXPECT_TRUE(std::isnan(TruncateToValidAllowTime(kNaN, 60)));

    // These are the integers the stages add into their info codes; 51200 shows up again in the
    // version-two hold scenario.
    EXPECT_EQ(EnctryptInfoToInteger(RESET_TO_MIDDLE_WINDOW_BASE), 51200);
    EXPECT_EQ(EnctryptInfoToInteger(HYPER_SPEED_UP), 100);
}

// A stage that records what the updater does with it.
class RecordingStage : public StageBase {
  public:
    // The stage stores its final allow time when it leaves, so the updater can hand it to the next
    // stage's OnStageStart.
    explicit RecordingStage(float finalAllowTime)
        : StageBase("RecordingStage"), final_(finalAllowTime) {}
    void OnStageStart(float previous) override {
        started = previous;
        state_ = STAGE_UPDATING;
    }
    // Each update jumps straight to ready-to-leave, so the updater's next Update is what calls
    // OnStageLeave.
    void Update(const PERF_SAMPLE*) override {
        ++updates;
        state_ = STAGE_READY_TO_LEAVE;
    }
    void PostUpdate(const PREDICTION_DATA&) override { ++postUpdates; }
    bool IsReadyToLeave() const override { return true; }
    void OnStageLeave() override {
        ++leaves;
        allowTime_ = final_;
        state_ = STAGE_LEFT;
    }

    float started = 0;
    int updates = 0;
    int postUpdates = 0;
    int leaves = 0;

  private:
    float final_;
};

// The updater calls Update while the stage is updating and OnStageLeave once it is ready. After
// that it does nothing, while PostUpdate reaches the stage in any state. The first stage starts
// from NaN because there was no earlier stage.
TEST(CalibratorStageUpdater, StartLeaveAndCarry) {
    StageUpdater updater;
    updater.Update(nullptr);  // nothing current: nothing happens
    auto first = std::make_shared<RecordingStage>(7.5f);
    auto second = std::make_shared<RecordingStage>(0);
    updater.SetNewStage(first);
    EXPECT_TRUE(std::isnan(first->started));
    updater.Update(nullptr);
    EXPECT_TRUE(updater.IsStageReadyToLeave());
    updater.Update(nullptr);  // state 3: left once
    updater.Update(nullptr);  // state 4: nothing
    EXPECT_EQ(first->updates, 1);
    EXPECT_EQ(first->leaves, 1);
    EXPECT_EQ(first->GetState(), STAGE_LEFT);
    PREDICTION_DATA prediction{};
    updater.PostUpdate(prediction);  // whatever the state
    EXPECT_EQ(first->postUpdates, 1);
    updater.SetNewStage(second);  // the final allow time set when leaving is carried
    EXPECT_EQ(second->started, 7.5f);
    EXPECT_EQ(updater.GetCurrentStage(), second);
}

// The scripted selector's runtime answer becomes each learning estimate.
class LearningStageTest : public ::testing::Test {
  protected:
    // One update with the model answering `runtime_ms`.
    void update(LearningStage& stage, float runtime_ms) {
        // The model answers in microseconds while the stage works in milliseconds, so 12.5 ms is
        // scripted as 12500.
        selector_.runtime_us = runtime_ms * 1000.0f;
        const PERF_SAMPLE sample = samples_.Next(FrameLayout());
        // The system info is updated first so the stage reads this frame's operating point.
        info_.Update(&sample);
        stage.Update(&sample);
        // Each update leaves the learning update code, whatever the estimate.
        EXPECT_EQ(stage.GetInfoCode(), 500000000);
    }

    CalibratorEnvironment env_;
    PerfSampleBuilder samples_;
    SystemInfo info_;
    ScriptedSelector selector_;
};

TEST_F(LearningStageTest, RoundedMeanOfTheNewestEstimates) {
    struct Case {
        std::vector<float> estimates;
        float allowTime;
    };
    // The mean of the newest four estimates is rounded to 0.01 ms. From 10..14 only 11..14 are
    // kept, giving 12.5. The pair 10.004 and 10 averages to 10.002 and rounds to 10.0. With no
    // estimates the stage is not ready and leaves with 0.
    const Case cases[] = {
        {{10, 11, 12, 13, 14}, 12.5f},
        {{10.004f, 10.0f}, 10.0f},
        {{10.02f, 10.0f}, 10.01f},
        {{}, 0.0f},
    };
    for (const Case& c : cases) {
        LearningStage stage(4, selector_, info_);
        stage.OnStageStart(kNaN);
        // OnStageStart sets the start code and PostUpdate clears it to 0.
        EXPECT_EQ(stage.GetInfoCode(), 400000000);
        EXPECT_TRUE(std::isnan(stage.GetAllowTime()));
        for (float estimate : c.estimates) update(stage, estimate);
        PREDICTION_DATA prediction{};
        stage.PostUpdate(prediction);
        EXPECT_EQ(stage.GetInfoCode(), 0);
        EXPECT_EQ(stage.IsReadyToLeave(), !c.estimates.empty());
        stage.OnStageLeave();
        EXPECT_FLOAT_EQ(stage.GetAllowTime(), c.allowTime);
        EXPECT_EQ(stage.GetState(), STAGE_LEFT);
        // Leaving empties the estimate queue, whatever it held.
        EXPECT_EQ(stage.GetQueueLength(), 0u);
    }
}

TEST_F(LearningStageTest, MissingOperatingPointAddsNothing) {
    LearningStage stage(4, selector_, info_);
    stage.OnStageStart(kNaN);
    // The log level is raised so the debug message is captured, then set back so later tests log
    // as before.
    Utils::loglevel_.store(3);
    platform::log::LogCapture capture;
    update(stage, kNaN);
    Utils::loglevel_.store(0);
    EXPECT_FALSE(stage.IsReadyToLeave());
    EXPECT_TRUE(capture.Contains(
        "D DURazozavid: [AdjustEfpsStage] Error occur in AdjustEfpsStage::Update():\n"
        "CpuDdrInfo(cluster = 1, cpu = 1800000, ddr = 1017, runtime = inf, power = inf)\n"
        "\t Selector.CalculateRuntime_us() return 'NAN',\n"
        "\t this may due to no such CLUSTER-CPU-DDR combination in table."));
}

// The property is read when the stage is built. A count of 1 keeps only the estimate 14, and 2
// keeps 13 and 14, averaging 13.5.
TEST_F(LearningStageTest, QueueSizeProperty) {
    struct Case {
        const char* text;
        float allowTime;  // after estimates 10, 11, 12, 13, 14
    };
    // A count below 1 is refused: the default of 4 stays.
    for (const Case& c :
         {Case{"1", 14.0f}, Case{"2", 13.5f}, Case{"0", 12.5f}, Case{"-5", 12.5f}}) {
        env_.SetProperty("debug.vendor.ais.calibrator.learning_stage.eat_counts", c.text);
        LearningStage stage(4, selector_, info_);
        stage.OnStageStart(kNaN);
        for (float estimate : {10.0f, 11.0f, 12.0f, 13.0f, 14.0f}) update(stage, estimate);
        stage.OnStageLeave();
        EXPECT_FLOAT_EQ(stage.GetAllowTime(), c.allowTime) << c.text;
    }
}

class HyperSpeedUpStageTest : public ::testing::Test {
  protected:
    // Eight equal 60 fps updates make the detector stable, and three on-time frames give the frame
    // centre a history before the stage runs.
    void SetUp() override {
        for (int i = 0; i < 8; ++i) detector_.Update(1.0f / 60, 60, 60, false, false);
        ASSERT_TRUE(detector_.IsStable());
        const PERF_SAMPLE sample = samples_.Next(FrameLayout());
        info_.Update(&sample);
        for (int i = 0; i < 3; ++i) FrameInfoCenter::GetInstance().Update(1.0f / 60, 60, false);
    }
    // A frame of `length` seconds into the centre, then the stage's update.
    void frame(HyperSpeedUpStage& stage, float length) {
        // Lengths are in seconds, so 0.02 is a 20 ms frame, longer than the 16.7 ms period at 60
        // fps.
        FrameInfoCenter::GetInstance().Update(length, 60, false);
        stage.Update(nullptr);
    }

    CalibratorEnvironment env_;
    PerfSampleBuilder samples_;
    SystemInfo info_;
    EFPS_Detector detector_;
};

// From 12.0 the steps are 0.5, then 1.0 and 1.0. Each stepping frame carries code 100 in its low
// digits and 3 in its top digit.
TEST_F(HyperSpeedUpStageTest, GrowingStepsOnLongFrames) {
    HyperSpeedUpStage stage(info_, detector_);
    stage.OnStageStart(12.0f);
    std::vector<float> allowTimes;
    for (int i = 0; i < 3; ++i) {
        frame(stage, 0.02f);
        allowTimes.push_back(stage.GetAllowTime());
        EXPECT_EQ(stage.GetInfoCode() % 1000, 100);
        EXPECT_EQ(stage.GetInfoCode() / 100000000, 3);
        EXPECT_EQ(stage.GetState(), STAGE_UPDATING);
    }
    EXPECT_EQ(allowTimes, (std::vector<float>{11.5f, 10.5f, 9.5f}));
    frame(stage, 0.012f);  // still behind, the newest frame not long: no step
    EXPECT_EQ(stage.GetState(), STAGE_UPDATING);
    frame(stage, 0.012f);  // caught up: finished without a step
    EXPECT_EQ(stage.GetAllowTime(), 9.5f);
    EXPECT_EQ(stage.GetState(), STAGE_READY_TO_LEAVE);
}

TEST_F(HyperSpeedUpStageTest, EndsBelowTheMinimumKeepingTheValue) {
    HyperSpeedUpStage stage(info_, detector_);
    // 1.3 minus the first 0.5 step is 0.8, below the 1 ms minimum. The stage becomes ready to
    // leave with 0.8 unclamped.
    stage.OnStageStart(1.3f);
    frame(stage, 0.02f);
    EXPECT_FLOAT_EQ(stage.GetAllowTime(), 0.8f);
    EXPECT_EQ(stage.GetState(), STAGE_READY_TO_LEAVE);
    EXPECT_EQ(stage.GetInfoCode() % 1000, 0);  // no step code for the leaving frame
}

// A prediction with no selected CPU frequency ends the stage in PostUpdate and clears its info
// code.
TEST_F(HyperSpeedUpStageTest, NoSelectionEndsInPostUpdate) {
    HyperSpeedUpStage stage(info_, detector_);
    stage.OnStageStart(12.0f);
    frame(stage, 0.02f);
    PREDICTION_DATA prediction{};  // sel_cpu_freq 0
    info_.PostUpdate(prediction);
    stage.PostUpdate(prediction);
    EXPECT_EQ(stage.GetState(), STAGE_READY_TO_LEAVE);
    EXPECT_EQ(stage.GetInfoCode(), 0);
}

// Once the detector sees the rate move to 50 fps, the stage ends on its next frame and keeps the
// start value.
TEST_F(HyperSpeedUpStageTest, UnstableRateEndsWithoutAStep) {
    HyperSpeedUpStage stage(info_, detector_);
    stage.OnStageStart(12.0f);
    detector_.Update(0.02f, 50, 50, false, false);  // the rate changed
    ASSERT_FALSE(detector_.IsStable());
    frame(stage, 0.02f);
    EXPECT_EQ(stage.GetAllowTime(), 12.0f);
    EXPECT_EQ(stage.GetState(), STAGE_READY_TO_LEAVE);
}

}  // namespace
}  // namespace calibtest
