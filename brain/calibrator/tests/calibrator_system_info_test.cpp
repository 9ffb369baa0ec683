// SystemInfo, its loading detectors and the CPU manager.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cmath>

#include <log/log_capture.h>
#include <platform/fake_clock.h>
#include <platform/fs.h>

#include "CpuManager.h"
#include "LoadingDetector.h"
#include "SystemInfo.h"
#include "calibrator_harness.h"

namespace calibtest {
namespace {

using namespace android::durazozavid::CalibratorLibs;
using android::durazozavid::Utils;

// Fixture for SystemInfo. One PerfSampleBuilder serves every feed, so each new sample carries on
// the cumulative counters of the one before it. feed pairs each Update with a PostUpdate, in the
// order the calibrator calls them.
class SystemInfoTest : public ::testing::Test {
  protected:
    // Updates `info` with the next sample of `layout` and its post-update (selected frame).
    void feed(SystemInfo& info, const FrameLayout& layout, int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            const PERF_SAMPLE sample = samples_.Next(layout);
            info.Update(&sample);
            PREDICTION_DATA prediction{};
            prediction.sel_cpu_freq = 1;
            info.PostUpdate(prediction);
        }
    }

    CalibratorEnvironment env_;
    PerfSampleBuilder samples_;
};

TEST_F(SystemInfoTest, FrameLengthRunTimesAndCounters) {
    SystemInfo info;
    FrameLayout layout;
    layout.threadCount = 3;
    layout.instructions = 1000001;  // beyond float precision of the cumulative counter
    feed(info, layout);
    // The first sample has nothing earlier to take a difference from, so the frame length reads
    // the -1 sentinel and the instruction count reads 0.
    EXPECT_EQ(info.GetFrameLength_s(), -1.0f);
    EXPECT_EQ(info.GetSelectorInput().inst, 0u);
    feed(info, layout);
    // From the second sample on, values are differences between consecutive samples. Here that is
    // 17 ms and the layout's 1000001 instructions, and the exact integer match shows no float
    // rounding.
    EXPECT_FLOAT_EQ(info.GetFrameLength_s(), 0.017f);
    EXPECT_EQ(info.GetSelectorInput().inst, 1000001u);
    EXPECT_EQ(info.GetSelectorInput().cachemiss_L2, 10000u);
    EXPECT_EQ(info.GetSelectorInput().cachemiss_L3, 1000u);
    // The render thread takes 8 ms and the control thread 4 ms, so the maximum run time equals the
    // render thread's.
    EXPECT_FLOAT_EQ(info.GetRenderThreadRuntime_s(), 0.008f);
    EXPECT_FLOAT_EQ(info.GetControlThreadRuntime_s(), 0.004f);
    EXPECT_FLOAT_EQ(info.GetMaxRuntime_s(), 0.008f);
    EXPECT_EQ(info.GetNumberOfThreads(), 3u);

    // With a single thread there is no control thread, so its run time falls back to -1 while the
    // maximum still reports the render thread's 8 ms.
    layout.threadCount = 1;
    feed(info, layout);
    EXPECT_EQ(info.GetControlThreadRuntime_s(), -1.0f);
    EXPECT_FLOAT_EQ(info.GetMaxRuntime_s(), 0.008f);
}

// If a cumulative instruction counter is lower than in the previous sample, the delta would be
// negative. SystemInfo reports 0 here rather than a wrapped-around unsigned value.
TEST_F(SystemInfoTest, CounterThatGoesBackGivesZero) {
    SystemInfo info;
    FrameLayout layout;
    feed(info, layout, 2);
    PERF_SAMPLE sample = samples_.Next(layout);
    sample.threads[0].instruction -= 3000000;  // the thread was replaced: counter restarted lower
    info.Update(&sample);
    EXPECT_EQ(info.GetSelectorInput().inst, 0u);
}

TEST_F(SystemInfoTest, ThreadCountBeyondTheRecordIsClamped) {
    SystemInfo info;
    PERF_SAMPLE sample = samples_.Next(FrameLayout());
    // The thread count is far beyond the record's thread array. The expected 9 ms matches thread
    // 9's schedstat (9 x 1000000 ns), the largest value written, so reading stays inside the
    // record.
    sample.thread_count = 4000000000u;
    for (int i = 1; i < 10; ++i) sample.threads[i].schedstat = 1000000u * i;
    info.Update(&sample);
    EXPECT_FLOAT_EQ(info.GetControlThreadRuntime_s(), 0.009f);
}

// With ofps_max 60, the cases run in order on one object, so state carries from one case to the
// next. 65 is cut to 60. 50 and 40 pass through unchanged, but only 40 ends the compression.
TEST_F(SystemInfoTest, OfpsUpperBoundCompresses) {
    SystemInfo info;
    ApplySetting("ofps_max", "60");
    struct Case {
        uint32_t ofps;
        int32_t currentOfps;
        bool compressing;
    };
    for (const Case& c : {Case{50, 50, true}, Case{65, 60, true}, Case{40, 40, false}}) {
        FrameLayout layout;
        layout.ofps = c.ofps;
        feed(info, layout);
        EXPECT_EQ(info.GetCurrentOFPS(), c.currentOfps) << c.ofps;
        EXPECT_EQ(info.IsCompressingFPS(), c.compressing) << c.ofps;
    }
}

// With tttcf 40, the skin temperature gates compression. At 39 the 65 fps stays untouched, and at
// 40 (the threshold itself) compression starts and caps the rate at 60.
TEST_F(SystemInfoTest, TemperatureThresholdGatesCompression) {
    SystemInfo info;
    ApplySetting("ofps_max", "60");
    ApplySetting("tttcf", "40");
    FrameLayout layout;
    layout.ofps = 65;
    layout.skinTemp = 39;
    feed(info, layout);
    EXPECT_FALSE(info.IsCompressingFPS());
    EXPECT_EQ(info.GetCurrentOFPS(), 65);
    layout.skinTemp = 40;
    feed(info, layout);
    EXPECT_TRUE(info.IsCompressingFPS());
    EXPECT_EQ(info.GetCurrentOFPS(), 60);
}

// EFPS follows a rise in ofps on the very next frame. After ofps falls back to 30, EFPS stays at
// 60 while the load matches what was learned, and drops to 30 only once the loading detector
// judges a frame very light.
TEST_F(SystemInfoTest, EfpsRisesAtOnceAndFallsOnlyOnVeryLightLoading) {
    SystemInfo info;
    FrameLayout layout;
    layout.frameLength_ms = 33.0;  // ahead of schedule at 30 fps
    layout.ofps = 30;
    feed(info, layout, 5);
    EXPECT_EQ(info.GetEFPS(), 30);
    layout.ofps = 60;
    layout.frameLength_ms = 16.0;
    feed(info, layout);
    EXPECT_EQ(info.GetEFPS(), 60);
    feed(info, layout, 10);  // learn the utilisation this work needs
    layout.ofps = 30;
    layout.frameLength_ms = 33.0;
    feed(info, layout, 3);
    EXPECT_EQ(info.GetEFPS(), 60);  // the utilisation stayed: the app lacks CPU
    layout.bigCoreUtil = 100;       // far below anything learned
    feed(info, layout);
    EXPECT_EQ(info.GetEFPS(), 30);
}

// A fixed efps of 45.7 is truncated to 45 and overrides the measured ofps of 90. A value of 9 is
// below the minimum of 10, so it is refused with one log line and 45 stays. reset returns to the
// measured 90.
TEST_F(SystemInfoTest, FixedEfpsSetting) {
    SystemInfo info;
    FrameLayout layout;
    feed(info, layout);
    ApplySetting("efps", "45.7");
    EXPECT_EQ(info.GetEFPS(), 45);
    layout.ofps = 90;
    feed(info, layout);
    EXPECT_EQ(info.GetEFPS(), 45);
    {
        platform::log::LogCapture capture;
        // Even at log level 0 the refusal is logged, and it must be exactly one line.
        Utils::loglevel_.store(0);
        ApplySetting("efps", "9");
        const std::vector<std::string> lines = capture.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("Error occur while SystemInfo::SetFixedEFPS():\nInvalid targetEFPS "
                                "= 9\n\t The target value must >= 10\n\t However:\t\t after "
                                "converted to int, targetEFPS = '9'"),
                  std::string::npos);
    }
    EXPECT_EQ(info.GetEFPS(), 45);
    ApplySetting("efps", "3e38");  // saturates instead of overflowing the conversion
    // A value past the int range is clamped to INT_MAX.
    EXPECT_EQ(info.GetEFPS(), INT_MAX);
    ApplySetting("efps", "reset");
    EXPECT_EQ(info.GetEFPS(), 90);
}

// After Reset, EFPS reads -1 and the next single feed looks like a first sample: frame length -1
// and instructions 0. Yet cachemiss_L2 already gives the delta 10000, because the cache counters
// keep their previous sample. EFPS comes back as 60.
TEST_F(SystemInfoTest, ResetForgetsTimeAndInstructionsButNotCacheCounters) {
    SystemInfo info;
    FrameLayout layout;
    feed(info, layout, 3);
    info.Reset();
    EXPECT_EQ(info.GetEFPS(), -1);
    EXPECT_EQ(info.GetSelectorInput().inst, 0u);
    feed(info, layout);
    EXPECT_EQ(info.GetFrameLength_s(), -1.0f);
    EXPECT_EQ(info.GetSelectorInput().inst, 0u);
    EXPECT_EQ(info.GetSelectorInput().cachemiss_L2, 10000u);
    EXPECT_EQ(info.GetEFPS(), 60);
}

// Settings reach only the most recently constructed SystemInfo, so first keeps -1. Destroying the
// older object keeps the binding to second. Once second is gone too, efps is an unknown key and is
// logged once.
TEST_F(SystemInfoTest, SettingsStopReachingADestroyedObject) {
    auto first = std::make_unique<SystemInfo>();
    auto second = std::make_unique<SystemInfo>();
    ApplySetting("efps", "30");
    EXPECT_EQ(second->GetEFPS(), 30);
    EXPECT_EQ(first->GetEFPS(), -1);
    first.reset();  // the older object's withdrawal leaves the newer binding alone
    ApplySetting("efps", "40");
    EXPECT_EQ(second->GetEFPS(), 40);
    second.reset();
    platform::log::LogCapture capture;
    ApplySetting("efps", "50");
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_NE(capture.Lines()[0].find("Unkown key: 'efps'"), std::string::npos);
}

// A detector over util[4] alone.
LoadingDetector utilDetector() {
    // The extractor returns CPU 4's raw utilisation, so each sample's util[4] is what the detector
    // learns from and judges.
    return LoadingDetector([](const PERF_SAMPLE* sample) { return sample->util[4]; });
}

PERF_SAMPLE withUtil(uint64_t util) {
    PERF_SAMPLE sample{};
    sample.util[4] = util;
    return sample;
}

TEST(CalibratorLoadingDetector, Extractors) {
    PERF_SAMPLE sample{};
    const uint64_t utils[8] = {900, 900, 900, 900, 10, 40, 30, 20};
    std::copy(utils, utils + 8, sample.util);
    // Only CPUs 4 to 7 count (10, 40, 30, 20): the max algorithm gives 40 and the sum gives 100,
    // and the 900s on CPUs 0 to 3 are ignored.
    EXPECT_EQ(ExtractCpuUtils_ByMaxAlgorithm(&sample), 40u);
    EXPECT_EQ(ExtractCpuUtils_BySumAlgorithm(&sample), 100u);
}

TEST(CalibratorLoadingDetector, LearnedMinimumAndCounter) {
    LoadingDetector detector = utilDetector();
    const PERF_SAMPLE first = withUtil(50);
    detector.Update(&first, 0.015f, 60, 30);
    EXPECT_TRUE(detector.IsLoadingVeryLight());  // nothing learned yet: below the global minimum

    const PERF_SAMPLE once = withUtil(100);
    detector.Update(&once, 0.015f, 60, 60);
    EXPECT_FALSE(detector.IsLoadingVeryLight());
    const PERF_SAMPLE learned = withUtil(200);
    // 350 frames at 200 teach the detector a minimum for this load.
    for (int i = 0; i < 350; ++i) detector.Update(&learned, 0.015f, 60, 60);

    const PERF_SAMPLE light = withUtil(150);
    std::vector<bool> verdicts;
    // 150 lies below the learned 200 but above the global minimum. The verdict turns true only on
    // the fourth such frame, because a counter has to fill first.
    for (int i = 0; i < 4; ++i) {
        detector.Update(&light, 0.015f, 60, 30);
        verdicts.push_back(detector.IsLoadingVeryLight());
    }
    EXPECT_EQ(verdicts, (std::vector<bool>{false, false, false, true}));

    const PERF_SAMPLE heavy = withUtil(250);
    detector.Update(&heavy, 0.015f, 60, 30);  // positive quota: the counter starts again
    EXPECT_FALSE(detector.IsLoadingVeryLight());
    detector.Update(&light, 0.015f, 60, 30);
    EXPECT_FALSE(detector.IsLoadingVeryLight());

    // 90 is below the global minimum, which gives a true verdict at once without waiting for the
    // counter.
    const PERF_SAMPLE belowGlobal = withUtil(90);
    detector.Update(&belowGlobal, 0.015f, 60, 30);
    EXPECT_TRUE(detector.IsLoadingVeryLight());

    const PERF_SAMPLE tiny = withUtil(10);  // neither learns nor judges
    detector.Update(&tiny, 0.015f, 60, 60);
    EXPECT_TRUE(detector.IsLoadingVeryLight());
}

// The number of frames needed is 1000 divided by the gap between 60 and ofps, truncated: 1000 /
// (60 - 30) = 33.3 gives 33, and 1000 / (60 - 59) gives 1000.
TEST(CalibratorLoadingDetector, RunRuleNeedsThousandOverTheGap) {
    for (auto [ofps, needed] : {std::pair<float, int>{30.0f, 33}, {59.0f, 1000}}) {
        LoadingDetector detector = utilDetector();
        // 3e9 stays above the minimum that reset() leaves, so a true verdict can come only from
        // the run of samples.
        detector.reset();
        const PERF_SAMPLE huge = withUtil(3000000000ULL);  // above the reset minimum
        int firstTrue = -1;
        // The loop stops at the first true verdict, or one sample past the expected count.
        for (int i = 1; i <= needed + 1 && firstTrue < 0; ++i) {
            detector.Update(&huge, 0.015f, 60, ofps);
            if (detector.IsLoadingVeryLight()) firstTrue = i;
        }
        // The judgement of sample k sees the k - 1 earlier entries of the run.
        EXPECT_EQ(firstTrue, needed + 1) << ofps;
    }
}

// Fixture that seeds a closed state: big cores 0-6 and isolation 3, each with a trailing newline.
// advanceMs moves the fake clock in nanoseconds (ms x 1000000).
class CpuManagerTest : public ::testing::Test {
  protected:
    static constexpr const char* kBigCore = "/dev/cpuset/top-app/cpus";
    static constexpr const char* kIsolation = "/sys/devices/system/cpu/cpu4/core_ctl/min_cpus";

    void SetUp() override {
        ASSERT_TRUE(env_.root().WriteFile(kBigCore, "0-6\n"));
        ASSERT_TRUE(env_.root().WriteFile(kIsolation, "3\n"));
    }
    std::string bigCore() { return env_.root().ReadFile(kBigCore); }
    std::string isolation() { return env_.root().ReadFile(kIsolation); }
    static void advanceMs(int64_t ms) { platform::clock::Advance(ms * 1000000); }

    CalibratorEnvironment env_;
};

// The first Update writes the released values 0-7 and 2 without first reading the seeded files.
TEST_F(CpuManagerTest, FirstUpdateReleasesWithoutReading) {
    CpuManager manager;
    manager.Update(false);
    EXPECT_EQ(bigCore(), "0-7");
    EXPECT_EQ(isolation(), "2");
}

// After a release, foreign writes are noticed only when each file's own reread interval passes:
// 9000 ms for isolation and 10000 ms for big cores. At 8999 ms neither file is reread.
TEST_F(CpuManagerTest, ForeignChangesAreUndoneAfterTheRereadIntervals) {
    CpuManager manager;
    manager.Update(false);
    ASSERT_TRUE(env_.root().WriteFile(kBigCore, "0-5"));
    ASSERT_TRUE(env_.root().WriteFile(kIsolation, "4"));
    advanceMs(8999);
    manager.Update(false);
    EXPECT_EQ(bigCore(), "0-5");
    EXPECT_EQ(isolation(), "4");
    advanceMs(2);  // past 9000 ms since the isolation file's last read
    manager.Update(false);
    EXPECT_EQ(bigCore(), "0-5");
    EXPECT_EQ(isolation(), "2");
    advanceMs(997);  // 9999 ms since the big-core file's last read
    manager.Update(false);
    EXPECT_EQ(bigCore(), "0-5");
    advanceMs(2);  // past 10000 ms
    manager.Update(false);
    EXPECT_EQ(bigCore(), "0-7");
}

// With cbcwcf set, Update(true) during compression leaves the seeded closed values in place.
// Update(false) then releases both files.
TEST_F(CpuManagerTest, CloseWhileCompressingAndRelease) {
    CpuManager manager;
    ApplySetting("cbcwcf", "1");
    manager.Update(true);
    EXPECT_EQ(bigCore(), "0-6");
    EXPECT_EQ(isolation(), "3");
    manager.Update(false);
    EXPECT_EQ(bigCore(), "0-7");
    EXPECT_EQ(isolation(), "2");
}

// The long key name sets the compressing-FPS option, so cbca is refused with one error line. After
// cbcwcf is reset, cbca 1 closes the big cores even without compression, and cbca 0 reopens them.
TEST_F(CpuManagerTest, OnlyOneCloseSettingAtATime) {
    CpuManager manager;
    ApplySetting("close_big_core_when_compressing_fps", "1");
    platform::log::LogCapture capture;
    ApplySetting("cbca", "1");
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_NE(capture.Lines()[0].find(
                  "Error occur while CpuManager::SetCloseBigCoreAlways():\nOnly one of the "
                  "following settings should be specified:\n\t "
                  "userSpecifiedShouldCloseBigCoreAlways with target value = 1'\n\t "
                  "userSpecifiedShouldCloseBigCoreWhenCompressingFPS with target value = '1"),
              std::string::npos);
    manager.Update(false);  // "always" was refused: nothing closes without compression
    EXPECT_EQ(bigCore(), "0-7");
    ApplySetting("cbcwcf", "reset");
    ApplySetting("cbca", "1");
    manager.Update(false);
    EXPECT_EQ(bigCore(), "0-6");
    ApplySetting("cbca", "0");
    manager.Update(false);
    EXPECT_EQ(bigCore(), "0-7");
}

// OnPause undoes only closes made by the manager's own settings. With no setting, the seeded files
// stay byte for byte. With cbca, the big-core file is rewritten to 0-7, and isolation, set to 2
// beforehand, gets no write.
TEST_F(CpuManagerTest, PauseReleasesOnlyWhatItsSettingsClosed) {
    {
        CpuManager manager;  // no setting: a foreign close stays
        manager.OnPause();
        EXPECT_EQ(bigCore(), "0-6\n");
        EXPECT_EQ(isolation(), "3\n");
    }
    CpuManager manager;
    ApplySetting("cbca", "1");
    manager.Update(false);
    ASSERT_TRUE(env_.root().WriteFile(kIsolation, "2"));
    // Level 3 lets the debug write lines reach the capture.
    Utils::loglevel_.store(3);
    platform::log::LogCapture capture;
    manager.OnPause();
    EXPECT_EQ(bigCore(), "0-7");
    EXPECT_EQ(isolation(), "2");
    EXPECT_TRUE(
        capture.Contains("D DURazozavid: [CpuManager][write] \t writeCommandToBigCore: "
                         "0-7"));
    for (const std::string& line : capture.Lines()) {
        EXPECT_EQ(line.find("writeCommandToCpuIsolationControl"), std::string::npos);
    }
}

// Putting a directory in place of the big-core file makes its write fail. Two Updates log the
// failure only once and never log a success line, and the isolation write still goes through.
TEST_F(CpuManagerTest, FailedWriteIsLoggedAsFailureOnce) {
    ASSERT_EQ(platform::RemoveTree(env_.root().Path(kBigCore)), 0);
    ASSERT_EQ(mkdir(env_.root().Path(kBigCore).c_str(), 0755), 0);  // cannot be written
    Utils::loglevel_.store(3);
    platform::log::LogCapture capture;
    CpuManager manager;
    manager.Update(false);
    manager.Update(false);
    int failures = 0;
    for (const std::string& line : capture.Lines()) {
        if (line.find("failed to write '0-7' to /dev/cpuset/top-app/cpus") != std::string::npos) {
            ++failures;
        }
        EXPECT_EQ(line.find("writeCommandToBigCore"), std::string::npos) << line;
    }
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(isolation(), "2");
}

}  // namespace
}  // namespace calibtest
