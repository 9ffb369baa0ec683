// The whole calibrator driven in the brain's order: stage paths and budget checkpoints.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <log/log_capture.h>

#include "Calibrator.h"
#include "calibrator_harness.h"

namespace calibtest {
namespace {

using android::durazozavid::Calibrator;
using android::durazozavid::CalibratorLibs::TruncateToValidAllowTime;

constexpr const char* kBigCore = "/dev/cpuset/top-app/cpus";
constexpr const char* kIsolation = "/sys/devices/system/cpu/cpu4/core_ctl/min_cpus";
constexpr const char* kLearning = "LearningStage";
constexpr const char* kHyper = "HyperSpeedUpStage";
constexpr const char* kMain = "MainStage";
constexpr const char* kSemi = "SemiLearningStage";
constexpr const char* kAdjust = "AdjustEfpsStage";

// One expected frame: its stage and budget (NaN: expected NaN); info < 0: not checked.
struct Checkpoint {
    int frame;  // 1-based index into the records
    const char* stage;
    float allowTime;
    int64_t calibratorInfo = -1;
};

void expectCheckpoints(const std::vector<FrameRecord>& records,
                       const std::vector<Checkpoint>& checkpoints) {
    for (const Checkpoint& c : checkpoints) {
        ASSERT_LE(static_cast<size_t>(c.frame), records.size());
        const FrameRecord& r = records[c.frame - 1];
        EXPECT_EQ(r.stage, c.stage) << "frame " << c.frame;
        if (std::isnan(c.allowTime)) {
            EXPECT_TRUE(std::isnan(r.allowTime)) << "frame " << c.frame << ": " << r.allowTime;
        } else {
            EXPECT_FLOAT_EQ(r.allowTime, c.allowTime) << "frame " << c.frame;
        }
        if (c.calibratorInfo >= 0) {
            EXPECT_EQ(r.calibratorInfo, c.calibratorInfo) << "frame " << c.frame;
        }
    }
}

class CalibratorScenario : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(env_.root().WriteFile(kBigCore, "0-7"));
        ASSERT_TRUE(env_.root().WriteFile(kIsolation, "2"));
    }
    void TearDown() override { calibrator_.reset(); }
    // Properties a scenario needs are set before this; `settings` reach the new calibrator's
    // parts before the warm-up.
    CalibratorDriver& start(int warmUpFrames, const FrameLayout& warmUp = FrameLayout(),
                            const std::vector<std::pair<std::string, std::string>>& settings = {}) {
        calibrator_ = std::make_unique<Calibrator>(selector_);
        for (const auto& [key, value] : settings) ApplySetting(key, value);
        driver_ = std::make_unique<CalibratorDriver>(*calibrator_, samples_);
        driver_->WarmUp(warmUp, warmUpFrames);
        return *driver_;
    }
    // Frames of `layout` until the calibrator reaches the main stage (at most `limit`).
    void runUntilMain(const FrameLayout& layout, int limit = 30) {
        for (int i = 0; i < limit; ++i) {
            if (driver_->Frame(layout).stageAfterPost == kMain) return;
        }
        FAIL() << "the main stage was not reached";
    }

    CalibratorEnvironment env_;
    PerfSampleBuilder samples_;
    ScriptedSelector selector_;
    std::unique_ptr<Calibrator> calibrator_;
    std::unique_ptr<CalibratorDriver> driver_;
};

FrameLayout framesOf(double length_ms, uint32_t ofps = 60) {
    FrameLayout layout;
    layout.frameLength_ms = length_ms;
    layout.ofps = ofps;
    return layout;
}

TEST_F(CalibratorScenario, SteadyFramesHyperSpeedUpToTheFloor) {
    CalibratorDriver& driver = start(10, framesOf(17.0));
    EXPECT_EQ(calibrator_->GetCurrentStageName(), kLearning);
    const std::vector<FrameRecord> records = driver.Frames(framesOf(17.0), 100);
    // Short window 4 x 17 ms at 60 fps: code 10101, carried by the hyper window as 10101000.
    std::vector<Checkpoint> checkpoints;
    for (int k = 1; k <= 11; ++k) {
        checkpoints.push_back({k, kHyper, 11.5f - static_cast<float>(k - 1), 310101100});
    }
    checkpoints.push_back({12, kMain, 1.0f, 310101000});  // left at 0.5: the floor is 1.0
    for (int k = 13; k <= 100; ++k) checkpoints.push_back({k, kMain, 1.0f});
    expectCheckpoints(records, checkpoints);
    EXPECT_EQ(selector_.lockPeriods.back(), 33333u);
    EXPECT_EQ(selector_.cpuModes.back(), 1);
    EXPECT_EQ(records.back().efps, 60);
    EXPECT_EQ(records.back().multiThread, 0);
}

TEST_F(CalibratorScenario, OneLongFrameInHyperSpeedUp) {
    CalibratorDriver& driver = start(45, framesOf(17.0));
    std::vector<FrameRecord> records = driver.Frames(framesOf(17.0), 3);
    records.push_back(driver.Frame(framesOf(40.0)));  // no extra work: ignored as abnormal
    for (const FrameRecord& r : driver.Frames(framesOf(17.0), 10)) records.push_back(r);
    expectCheckpoints(records,
                      {
                          {3, kHyper, 9.5f},
                          {4, kHyper, 9.5f, 1},  // the rejected sample's counter, no stage code
                          {5, kMain, 9.5f},   // the long frame left the rate unstable: hyper ends
                          {6, kAdjust, NAN},  // and so does the main stage
                          {11, kAdjust, NAN},
                          {12, kMain, 12.0f},  // six updates after the detector's reset
                      });
    EXPECT_EQ(records[4].stageAfterPost, kMain);
    EXPECT_EQ(records[5].stageAfterPost, kAdjust);
}

TEST_F(CalibratorScenario, RejectedSamplesCountUp) {
    CalibratorDriver& driver = start(45, framesOf(17.0));
    driver.Frames(framesOf(17.0), 2);
    std::vector<int64_t> infos;
    for (int i = 0; i < 3; ++i) infos.push_back(driver.Frame(framesOf(40.0)).calibratorInfo);
    EXPECT_EQ(infos, (std::vector<int64_t>{1, 2, 3}));
}

TEST_F(CalibratorScenario, FrameRateChangeThroughTheAdjustingStage) {
    CalibratorDriver& driver = start(10, framesOf(16.5));
    std::vector<FrameRecord> records = driver.Frames(framesOf(16.5), 20);
    for (const FrameRecord& r : driver.Frames(framesOf(11.0, 90), 8)) records.push_back(r);
    expectCheckpoints(records,
                      {
                          {1, kMain, 12.0f},  // ahead of schedule: the hyper stage is done at once
                          {21, kAdjust, NAN},
                          {26, kAdjust, NAN},
                          {27, kMain, TruncateToValidAllowTime(12.0f, 90)},
                      });
    std::vector<int64_t> reasons;
    for (int k = 21; k <= 27; ++k) reasons.push_back(records[k - 1].efpsDetectorInfo / 100000000);
    EXPECT_EQ(reasons, (std::vector<int64_t>{1, 4, 4, 4, 4, 4, 5}));
    // The adjusting stage started inside frame 21; its first update (one estimate queued).
    EXPECT_EQ(records[21].calibratorInfo, 500000000 + 1000000 + 10000);
}

TEST_F(CalibratorScenario, SemiLearningKeepsTheStartValueWhenAhead) {
    env_.SetProperty("debug.vendor.ais.calibrator.efps_detector.swift_lift_threshold", "4");
    CalibratorDriver& driver = start(45, framesOf(16.5));
    std::vector<FrameRecord> records = driver.Frames(framesOf(16.5), 10);
    const float mainAllowTime = records.back().allowTime;
    selector_.runtime_us = 9000.0f;
    FrameLayout heavy = framesOf(60.0);  // explained by work: a normal sample
    heavy.instructions = 4000000;
    heavy.renderRuntime_ns = 50000000;
    records.push_back(driver.Frame(heavy));
    for (const FrameRecord& r : driver.Frames(framesOf(16.5), 8)) records.push_back(r);
    expectCheckpoints(
        records, {
                     {10, kMain, mainAllowTime},
                     {11, kSemi, 9.0f, 300000000},
                     {12, kSemi, 9.0f, 300020000},
                     {16, kSemi, 9.0f, 300060000},  // queue full, detector not ready yet
                     {17, kMain, mainAllowTime},  // 6th update: ahead of schedule, start value back
                 });
}

TEST_F(CalibratorScenario, SemiLearningKeepsTheEstimateWhenBehind) {
    env_.SetProperty("debug.vendor.ais.calibrator.efps_detector.swift_lift_threshold", "4");
    CalibratorDriver& driver = start(45, framesOf(16.5));
    driver.Frames(framesOf(16.5), 10);
    selector_.runtime_us = 9000.0f;
    FrameLayout heavy = framesOf(60.0);
    heavy.instructions = 4000000;
    heavy.renderRuntime_ns = 50000000;
    std::vector<FrameRecord> records{driver.Frame(heavy)};
    selector_.runtime_us = 9100.0f;
    for (const FrameRecord& r : driver.Frames(framesOf(17.2), 7)) records.push_back(r);
    expectCheckpoints(
        records, {
                     {1, kSemi, 9.0f},
                     {2, kSemi, 9.05f},
                     {6, kSemi, 9.08f},  // the mean of 9.0 and five times 9.1, rounded to 0.01 ms
                     {7, kMain, 9.1f},   // both windows behind: the re-learned value stays
                 });
}

TEST_F(CalibratorScenario, PauseAndResume) {
    CalibratorDriver& driver = start(10, framesOf(16.5));
    ApplySetting("cbca", "1");
    runUntilMain(framesOf(16.5));
    driver.Frame(framesOf(16.5));
    EXPECT_EQ(env_.root().ReadFile(kBigCore), "0-6");
    EXPECT_EQ(env_.root().ReadFile(kIsolation), "3");
    calibrator_->OnPause();
    EXPECT_EQ(env_.root().ReadFile(kBigCore), "0-7");
    EXPECT_EQ(env_.root().ReadFile(kIsolation), "2");
    EXPECT_EQ(calibrator_->GetCurrentStageName(), kAdjust);
    EXPECT_TRUE(std::isnan(calibrator_->GetAllowTime()));
    ApplySetting("at", "80");
    EXPECT_EQ(calibrator_->GetAllowTime(), 80.0f);  // fixed by the user, not clamped
    ApplySetting("at", "reset");
    ApplySetting("cbca", "reset");
    platform::clock::Advance(60000000000LL);  // a minute in the background
    const std::vector<FrameRecord> records = driver.Frames(framesOf(16.5), 8);
    expectCheckpoints(
        records, {
                     {1, kAdjust, NAN, 1},  // no previous time stamp: frame length -1 is rejected
                     {6, kAdjust, NAN},
                     {7, kMain, 12.0f},
                 });
}

TEST_F(CalibratorScenario, FramesWithoutSelectionLeaveTheMainStageInVersionThree) {
    CalibratorDriver& driver = start(10, framesOf(16.5));
    runUntilMain(framesOf(16.5));
    std::vector<FrameRecord> records = driver.Frames(framesOf(16.5), 4, 0);
    records.push_back(driver.Frame(framesOf(16.5)));
    EXPECT_EQ(records[2].stageAfterPost, kMain);
    EXPECT_EQ(records[3].stageAfterPost, kAdjust);
    // The main stage's leaving code, then the adjusting stage's start and first update.
    EXPECT_EQ(records[4].calibratorInfo, 6400 + 400000000 + 500000000 + 1000000 + 10000);
    EXPECT_TRUE(std::isnan(records[4].allowTime));
}

TEST_F(CalibratorScenario, FramesWithoutSelectionRaiseTheBudgetInVersionTwo) {
    ApplySetting("version", "2");
    CalibratorDriver& driver = start(10, framesOf(16.5));
    runUntilMain(framesOf(16.5));
    const float before = driver.Frame(framesOf(16.5)).allowTime;
    EXPECT_EQ(selector_.lockPeriods.back(), 0u);  // no lock period below version 3
    std::vector<FrameRecord> records = driver.Frames(framesOf(16.5), 6, 0);
    // The first frame was fed to the windows (one speed-down step); the frames after a frame
    // without selection are not.
    EXPECT_FLOAT_EQ(records[0].allowTime, before + 0.02f);
    EXPECT_FLOAT_EQ(records[3].allowTime, records[0].allowTime);
    EXPECT_FLOAT_EQ(records[4].allowTime, records[0].allowTime + 0.1f);
    EXPECT_FLOAT_EQ(records[5].allowTime, records[0].allowTime + 0.2f);
    // The raise code of the previous post-update, counted again by the update that stopped
    // early.
    EXPECT_EQ(records[4].calibratorInfo, 3200 + 3200);
    EXPECT_EQ(records[5].stage, kMain);
}

TEST_F(CalibratorScenario, VersionOneGoesStraightToTheMainStage) {
    ApplySetting("version", "1");
    CalibratorDriver& driver = start(10, framesOf(16.5));
    const FrameRecord first = driver.Frame(framesOf(16.5));
    EXPECT_EQ(first.stage, kMain);
    EXPECT_FLOAT_EQ(first.allowTime, 12.0f + 0.02f);  // plus one emergent speed-down step
}

TEST_F(CalibratorScenario, DdrModeWhileCompressed) {
    CalibratorDriver& driver =
        start(10, framesOf(20.0, 50), {{"dmwcf", "2"}, {"ofps_max", "60"}, {"cbcwcf", "1"}});
    driver.Frames(framesOf(20.0, 50), 5);
    ASSERT_EQ(selector_.ddrModes, std::vector<std::string>(5, "2"));
    EXPECT_EQ(env_.root().ReadFile(kBigCore), "0-6");
    ApplySetting("ofps_max", "reset");
    driver.Frame(framesOf(20.0, 50));
    EXPECT_EQ(selector_.ddrModes.back(), "nan");
    EXPECT_EQ(env_.root().ReadFile(kBigCore), "0-7");
    ApplySetting("dmwcf", "reset");
    driver.Frames(framesOf(20.0, 50), 3);
    EXPECT_EQ(selector_.ddrModes.size(), 6u);
}

TEST_F(CalibratorScenario, UserSettingsOfTheCalibrator) {
    start(10, framesOf(16.5));
    runUntilMain(framesOf(16.5));
    platform::log::LogCapture capture;
    ApplySetting("allow time", "0.5");
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_NE(capture.Lines()[0].find("Error occur while Calibrator::SetAllowTime():\nInvalid "
                                      "target AllowTime:\n\t MIN_ALLOW_TIME = '1'\n\t "
                                      "MAX_ALLOW_TIME = '50'\n\t targetAllowTime = '0.5'\n"),
              std::string::npos);
    ApplySetting("alt", "1");
    EXPECT_EQ(calibrator_->GetAllowTime(), 1.0f);
    ApplySetting("AllowTime", "nan");
    EXPECT_FLOAT_EQ(calibrator_->GetAllowTime(), 12.0f);
    capture.Clear();
    ApplySetting("dmwcf", "-1");
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_NE(capture.Lines()[0].find("Invalid target DdrModeWhenCompressingFPS: '-1'\n\t The "
                                      "target value must >= 0\n"),
              std::string::npos);
}

TEST_F(CalibratorScenario, SettingsFollowTheNewestCalibratorAndDieWithIt) {
    auto first = std::make_unique<Calibrator>(selector_);
    ScriptedSelector otherSelector;
    auto second = std::make_unique<Calibrator>(otherSelector);
    ApplySetting("allow_time", "20");
    EXPECT_TRUE(std::isnan(first->GetAllowTime()));
    EXPECT_EQ(second->GetAllowTime(), 20.0f);
    first.reset();  // leaves the newer calibrator's bindings alone
    ApplySetting("allow_time", "21");
    EXPECT_EQ(second->GetAllowTime(), 21.0f);
    second.reset();
    platform::log::LogCapture capture;
    for (const char* key :
         {"allow_time", "dmwcf", "efps", "is_multi_thread", "cbca", "bw", "cpu_mode"}) {
        ApplySetting(key, "1");
    }
    ASSERT_EQ(capture.Lines().size(), 7u);
    for (const std::string& line : capture.Lines()) {
        EXPECT_NE(line.find("\t Unkown key: '"), std::string::npos) << line;
    }
}

// Main-stage decisions, reached through the learning stage at settings version 1 with a
// budget of 10 ms, over frames of 17 ms (long and behind, yet a stable 58.8 fps).
class MainStageScenario : public CalibratorScenario {
  protected:
    std::vector<FrameRecord> runMain(
        int32_t versionAfterStart, int frames, const FrameLayout& layout = framesOf(17.0),
        const std::vector<std::pair<std::string, std::string>>& settings = {}) {
        ApplySetting("version", "1");
        selector_.runtime_us = 10000.0f;
        CalibratorDriver& driver = start(45, layout, settings);
        std::vector<FrameRecord> records{driver.Frame(layout)};
        EXPECT_EQ(records[0].stage, kMain);
        ApplySetting("version", std::to_string(versionAfterStart));
        for (const FrameRecord& r : driver.Frames(layout, frames - 1)) records.push_back(r);
        return records;
    }
};

TEST_F(MainStageScenario, MiddleWindowSpeedUpAveragesTheBaseInVersionThree) {
    env_.SetProperty("debug.vendor.ais.calibrator.em.su.max_step", "1.2");
    const std::vector<FrameRecord> records = runMain(3, 61, framesOf(17.0), {{"bw", "2"}});
    EXPECT_FLOAT_EQ(records[0].allowTime, 9.9f);
    EXPECT_EQ(records[0].calibratorInfo, 200);  // emergent speed-up for long frames
    EXPECT_EQ(records[58].allowTime, 8.8f);     // held at the previous decision minus 1.2
    EXPECT_EQ(records[58].calibratorInfo, 0);   // the bound adds no code
    // Base (8.8 + 10) / 2 = 9.4, minus 0.5 = 8.9, up to the next 0.5 level.
    EXPECT_EQ(records[59].allowTime, 9.0f);
    EXPECT_EQ(records[59].calibratorInfo, 100000000 + 15 * 1000000 + 12800);
    EXPECT_FLOAT_EQ(records[60].allowTime, 8.9f);  // the next decision's base is 9.0
    EXPECT_EQ(selector_.lockPeriods.back(), 33333u);
}

TEST_F(MainStageScenario, MiddleWindowSpeedUpFromThePreviousDecisionInVersionOne) {
    env_.SetProperty("debug.vendor.ais.calibrator.em.su.max_step", "1.2");
    const std::vector<FrameRecord> records = runMain(1, 60, framesOf(17.0), {{"bw", "2"}});
    EXPECT_EQ(records[59].allowTime, 9.5f);
    EXPECT_EQ(selector_.lockPeriods.back(), 0u);
}

TEST_F(MainStageScenario, HoldAtTheLargerValueInVersionTwo) {
    const std::vector<FrameRecord> records =
        runMain(2, 64, framesOf(16.5), {{"bw", "2"}, {"selector_mode", "3"}});
    EXPECT_GT(records[62].allowTime, 10.0f);  // raised by the speed-down window
    EXPECT_EQ(records[63].allowTime, records[62].allowTime);
    EXPECT_EQ(records[63].calibratorInfo, 100000000 + 51200);
    EXPECT_EQ(selector_.cpuModes.back(), 1);  // mode 3 locks only while lowering
}

TEST_F(MainStageScenario, SelectorModeThreeUnlocksWhileLowering) {
    runMain(3, 3, framesOf(17.0), {{"selector_mode", "3"}});
    EXPECT_EQ(selector_.cpuModes.back(), 0);
    ApplySetting("cpu_mode", "2");
    driver_->Frame(framesOf(17.0));
    EXPECT_EQ(selector_.cpuModes.back(), 0);
    platform::log::LogCapture capture;
    ApplySetting("selector_mode", "4");
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_NE(capture.Lines()[0].find("Invalid target value: '4'\n\t The target value should be "
                                      "in the range of:\n\t\t target_value > -2\n\t and\n\t\t "
                                      "target_value < 4\n"),
              std::string::npos);
    ApplySetting("selector_mode", "-1");
    driver_->Frame(framesOf(17.0));
    EXPECT_EQ(selector_.cpuModes.back(), -1);
    ApplySetting("selector_mode", "reset");
    driver_->Frame(framesOf(17.0));
    EXPECT_EQ(selector_.cpuModes.back(), 0);
}

TEST_F(MainStageScenario, StepsDoubleWhileTheObservedRateDiffers) {
    const std::vector<FrameRecord> records = runMain(3, 3, framesOf(17.0, 30), {{"efps", "60"}});
    EXPECT_FLOAT_EQ(records[0].allowTime, 9.8f);
    EXPECT_FLOAT_EQ(records[1].allowTime, 9.6f);
    EXPECT_EQ(records[1].efps, 60);
}

}  // namespace
}  // namespace calibtest

namespace calibtest {
namespace {

// The adjusting stage, entered by a rise of the frame rate from 60 to 90 in the main stage.
class AdjustingScenario : public CalibratorScenario {
  protected:
    // Frames until the rate changes; returns the records from the change on.
    std::vector<FrameRecord> changeRate(const std::vector<double>& lengthsAfter) {
        CalibratorDriver& driver = start(10, framesOf(16.5));
        driver.Frames(framesOf(16.5), 20);
        std::vector<FrameRecord> records{driver.Frame(framesOf(11.0, 90))};
        EXPECT_EQ(records[0].stage, "AdjustEfpsStage");
        for (double length : lengthsAfter) records.push_back(driver.Frame(framesOf(length, 90)));
        return records;
    }
    static std::vector<double> repeat(double length, int count) {
        return std::vector<double>(count, length);
    }
};

TEST_F(AdjustingScenario, LastsUntilTheRateIsStable) {
    std::vector<double> lengths = repeat(12.5, 5);  // 80 fps: not stable at 90
    for (double length : repeat(11.0, 6)) lengths.push_back(length);
    const std::vector<FrameRecord> records = changeRate(lengths);
    for (int update = 1; update <= 9; ++update) {
        EXPECT_EQ(records[update].stage, "AdjustEfpsStage") << update;
    }
    EXPECT_EQ(records[10].stage, "MainStage");
    // The fifth update with four estimates queued.
    EXPECT_EQ(records[5].calibratorInfo, 500000000 + 5000000 + 40000);
}

TEST_F(AdjustingScenario, NeverEndsWithoutAnEstimate) {
    selector_.runtime_us = NAN;
    const std::vector<FrameRecord> records = changeRate(repeat(11.0, 30));
    for (const FrameRecord& r : records) {
        EXPECT_EQ(r.stage, "AdjustEfpsStage");
        EXPECT_TRUE(std::isnan(r.allowTime));
    }
}

TEST_F(AdjustingScenario, IterationProperty) {
    struct Case {
        const char* text;
        int endingUpdate;
    };
    // Below 1 is refused: 0 would end the stage at once with a NaN budget, or never.
    for (const Case& c : {Case{"10", 10}, Case{"0", 6}, Case{"-3", 6}}) {
        SCOPED_TRACE(c.text);
        env_.SetProperty("debug.vendor.ais.calibrator.adjust_iter", c.text);
        const std::vector<FrameRecord> records = changeRate(repeat(11.0, 12));
        for (int update = 1; update < c.endingUpdate; ++update) {
            EXPECT_EQ(records[update].stage, "AdjustEfpsStage") << update;
        }
        EXPECT_EQ(records[c.endingUpdate].stage, "MainStage");
        EXPECT_FALSE(std::isnan(records[c.endingUpdate].allowTime));
        calibrator_.reset();
    }
}

TEST_F(CalibratorScenario, NewCalibratorHasNoBudgetUntilItsFirstUpdate) {
    start(5);
    EXPECT_EQ(calibrator_->GetCurrentStageName(), "LearningStage");
    EXPECT_TRUE(std::isnan(calibrator_->GetAllowTime()));
}

TEST_F(MainStageScenario, LockPeriodFromTheRatio) {
    struct Case {
        const char* ratio;
        unsigned int period;
    };
    // 0xFFFFFFFF would mean a release: a huge period stops one below it; NaN gives the default.
    for (const Case& c : {Case{"200", 33333u}, Case{"100", 16666u}, Case{"nan", 0u},
                          Case{"1e12", 0xFFFFFFFEu}, Case{"-50", 0u}}) {
        SCOPED_TRACE(c.ratio);
        env_.SetProperty("debug.vendor.ais.calibrator.lock_ratio", c.ratio);
        runMain(3, 3);
        EXPECT_EQ(selector_.lockPeriods.back(), c.period);
        calibrator_.reset();
    }
}

}  // namespace
}  // namespace calibtest

namespace calibtest {
namespace {

// The semi-learning stage, entered from the main stage by a sudden drop of the measured rate
// (a 60 ms frame explained by work) with the nearly-unstable threshold at 4 fps.
class SemiLearningScenario : public CalibratorScenario {
  protected:
    std::vector<FrameRecord> enterSemiLearning(int framesAfter) {
        env_.SetProperty("debug.vendor.ais.calibrator.efps_detector.swift_lift_threshold", "4");
        CalibratorDriver& driver = start(45, framesOf(16.5));
        driver.Frames(framesOf(16.5), 10);
        FrameLayout heavy = framesOf(60.0);
        heavy.instructions = 4000000;
        heavy.renderRuntime_ns = 50000000;
        std::vector<FrameRecord> records{driver.Frame(heavy)};
        selector_.runtime_us = 9000.0f;
        for (const FrameRecord& r : driver.Frames(framesOf(16.5), framesAfter)) {
            records.push_back(r);
        }
        return records;
    }
};

TEST_F(SemiLearningScenario, StartWithoutAnEstimatePublishesTheFloor) {
    selector_.runtime_us = NAN;  // the start frame's operating point is not in the table
    const std::vector<FrameRecord> records = enterSemiLearning(1);
    EXPECT_EQ(records[0].stage, "SemiLearningStage");
    EXPECT_EQ(records[0].allowTime, 1.0f);  // 0.0, clamped
    EXPECT_EQ(records[1].allowTime, 9.0f);
}

TEST_F(SemiLearningScenario, QueueSizeFollowsTheAdjustingIterations) {
    env_.SetProperty("debug.vendor.ais.calibrator.adjust_iter", "10");
    const std::vector<FrameRecord> records = enterSemiLearning(9);
    for (int update = 1; update <= 8; ++update) {
        EXPECT_EQ(records[update].stage, "SemiLearningStage") << update;
    }
    EXPECT_EQ(records[8].calibratorInfo, 300000000 + 9 * 10000);
    EXPECT_EQ(records[9].stage, "MainStage");  // the tenth estimate
}

}  // namespace
}  // namespace calibtest
