// Frame-length windows, the frame info centre and the EFPS counter and detector.
#include <gtest/gtest.h>

#include <cmath>

#include <cutils/properties.h>
#include <log/log_capture.h>

#include "EFPS_Detector.h"
#include "FrameInfoCenter.h"
#include "calibrator_harness.h"

namespace calibtest {
namespace {

using namespace android::durazozavid::CalibratorLibs;

// CalculateQuota compares frames times 1/fps with the actual sum: four 0.02 s frames at 60 fps
// give 4/60 - 0.08 = -0.01333 s, and one 0.3 s frame gives 1/60 - 0.3 = -0.28333 s. In the codes
// the hundreds pair follows the quota in milliseconds, 13, while 283 is capped at 99. Frames
// exactly on schedule and an empty window both give quota 0 and code 0.
TEST(CalibratorQuota, WorkedExamples) {
    struct Case {
        std::deque<float> lengths;
        int fps;
        float quota;
        int32_t info;
    };
    const Case cases[] = {
        {{1.0f / 60, 1.0f / 60, 1.0f / 60, 1.0f / 60}, 60, 0.0f, 0},
        {{0.02f, 0.02f, 0.02f, 0.02f}, 60, -0.0133333f, 10000 + 1300 + 13},
        {{0.3f}, 60, -0.2833333f, 10000 + 9900 + 17},  // the quota digits are capped at 99
        {{}, 60, 0.0f, 0},
    };
    for (const Case& c : cases) {
        const QuotaResult result = CalculateQuota(c.lengths, c.fps);
        EXPECT_NEAR(result.quota_s, c.quota, 1e-6);
        EXPECT_EQ(result.info, c.info);
    }
}

TEST(CalibratorQuota, LongFrameTest) {
    EXPECT_TRUE(IsLongFrame(0.0176f, 60, 3));  // 1/57 s is about 17.54 ms
    EXPECT_FALSE(IsLongFrame(0.0174f, 60, 3));
    EXPECT_FALSE(IsLongFrame(100.0f, 3, 3));  // infinite period
    EXPECT_TRUE(IsLongFrame(0.0001f, 2, 3));  // negative period
}

// Zero or negative lengths, a rate of 0 and NaN are refused without touching the queue's length,
// code or quota.
TEST(CalibratorFrameQueues, RefusedFramesChangeNothing) {
    FixedLengthFrameLengthsQueue queue(4);
    queue.Update(0.02f, 60);
    const int32_t info = queue.GetEncryptedInfo();
    const float quota = queue.GetQuota();
    // The first pair is spelled out so that every element of the braced list deduces as
    // std::pair<float, int>.
    for (auto [length, fps] :
         {std::pair<float, int>{0.0f, 60}, {-0.01f, 60}, {0.02f, 0}, {std::nanf(""), 60}}) {
        queue.Update(length, fps);
        EXPECT_EQ(queue.GetLength(), 1u);
        EXPECT_EQ(queue.GetEncryptedInfo(), info);
        EXPECT_EQ(queue.GetQuota(), quota);
    }
}

TEST(CalibratorFrameQueues, FixedQueueKeepsCapacityAndJudgesNewestFrame) {
    FixedLengthFrameLengthsQueue queue(4);
    // With capacity 4, three frames are not enough to be ready.
    for (int i = 0; i < 3; ++i) queue.Update(0.0166f, 60);
    EXPECT_FALSE(queue.IsReady());
    queue.Update(0.0176f, 60);
    EXPECT_TRUE(queue.IsReady());
    // The newest frame, 17.6 ms, exceeds 1/57 s, which is 17.54 ms.
    EXPECT_TRUE(queue.IsLastFrameLong(3));
    queue.Update(0.0174f, 60);
    // A fifth frame pushes out the oldest, so the length stays 4 and the verdict follows the new
    // 17.4 ms frame.
    EXPECT_EQ(queue.GetLength(), 4u);
    EXPECT_FALSE(queue.IsLastFrameLong(3));
    queue.Reset();
    EXPECT_FALSE(queue.IsReady());
    EXPECT_FALSE(queue.IsLastFrameLong(3));
    EXPECT_EQ(queue.GetQuota(), 0.0f);
    // After Reset the window is empty, and the average of no frames comes out NaN.
    EXPECT_TRUE(std::isnan(queue.CalculateAveragedFrameLength_s()));
}

TEST(CalibratorFrameQueues, OneSecondQueueFollowsTheFrameRate) {
    OneSecondFrameLengthsQueue queue;
    EXPECT_TRUE(queue.IsReady());  // empty, fps -1
    // The one-second window holds as many frames as the current rate: 60 frames at 60 fps fill it,
    // and a drop to 30 fps trims it to 30.
    for (int i = 0; i < 60; ++i) queue.Update(1.0f / 60, 60);
    EXPECT_TRUE(queue.IsReady());
    // Worked: 30 frames at 1/30 s are expected to take 1.0 s, the actual sum is 29/60 + 1/30,
    // about 0.5167 s, and the quota is about 0.4833 s.
    queue.Update(1.0f / 30, 30);
    // Only the newest 30 stay, judged against 1/30 s: 29 frames of 1/60 s ahead of schedule.
    EXPECT_NEAR(queue.GetQuota(), 29 * (1.0f / 30 - 1.0f / 60), 1e-5);
    queue.Reset();
    // Reset empties the window, which then counts as ready again, like a new one.
    EXPECT_TRUE(queue.IsReady());
    EXPECT_FALSE(queue.IsLastFrameLong(3));
}

TEST(CalibratorFrameQueues, DebugTextOfFixedQueue) {
    FixedLengthFrameLengthsQueue queue(4);
    // One 0.02 s frame at 50 fps matches the expected 1/50 s period exactly, so the quota printed
    // is 0.
    queue.Update(0.02f, 50);
    EXPECT_EQ(queue.GetDebugInfo(),
              "In FixedLengthFrameLengthsQueue:\n"
              "\t queueOfFrameLengths_s = \t[\n\t  0.02\n\t]\n\n"
              "\t sumOfCurrentFrameLength = 0.02\n"
              "\t EFPS = 50\n"
              "\t SUM_OF_EXPECTED_PERIODS = 0.02\n"
              "\t quota = 0\n");
}

TEST(CalibratorFrameInfoCenter, MultiThreadFlagSwitchesToOneSecondWindow) {
    // The centre is a singleton that outlives each test, and the environment resets it when
    // constructed.
    CalibratorEnvironment env;
    FrameInfoCenter& center = FrameInfoCenter::GetInstance();
    // Without the multi-thread flag the short window takes four frames here, and its quota matches
    // the four-frame worked example.
    for (int i = 0; i < 4; ++i) center.Update(0.02f, 60, false);
    EXPECT_TRUE(center.IsReady());  // short window full
    EXPECT_NEAR(center.GetShortTermQuota(), -0.0133333f, 1e-6);
    // One flagged frame moves the centre to the one-second window, which keeps the earlier four
    // frames: the long-term code equals the code for all five.
    center.Update(0.02f, 60, true);
    EXPECT_FALSE(center.IsReady());  // 5 of 60 frames
    EXPECT_NE(center.GetDebugInfo().find("In OneSecondFrameLengthsQueue:"), std::string::npos);
    EXPECT_EQ(center.GetLongTermAnalyzer()->GetEncryptedInfo(),
              CalculateQuota({0.02f, 0.02f, 0.02f, 0.02f, 0.02f}, 60).info);
    center.Reset();
    // After Reset the centre stays on the one-second window; empty, that window counts as ready,
    // and the short-term quota is back to 0.
    EXPECT_TRUE(center.IsReady());  // still the one-second window, now empty
    EXPECT_EQ(center.GetShortTermAnalyzer()->GetQuota(), 0.0f);
}

TEST(CalibratorEfpsCounter, MostOccurredRate) {
    CalibratorEnvironment env;
    EFPS_Counter counter;
    {
        // The capture is scoped to hold only the lines of the empty lookup; error lines still
        // print at the silenced log level.
        platform::log::LogCapture capture;
        EXPECT_EQ(counter.GetMostOccurredEFPS(), 60.0f);
        EXPECT_TRUE(
            capture.Contains("E DURazozavid: [EFPS_Counter] Failed to get a reasonable "
                             "EFPS..."));
        EXPECT_TRUE(
            capture.Contains("E DURazozavid: [EFPS_Counter] map_from_EFPS_to_occurrences "
                             "= \t[\n\t  \n\t]"));
    }
    for (int i = 0; i < 5; ++i) counter.Update(60.0f);
    for (int i = 0; i < 4; ++i) counter.Update(30.0f);
    // Rates are truncated to whole numbers, so 30 and 60 now have five counts each.
    counter.Update(30.9f);                              // counts as 30
    EXPECT_EQ(counter.GetMostOccurredEFPS(), 30.0f);    // a tie goes to the smaller rate
    // Six counts of 59 now beat the five of 60 and of 30.
    for (int i = 0; i < 6; ++i) counter.Update(59.9f);  // counts as 59
    EXPECT_EQ(counter.GetMostOccurredEFPS(), 59.0f);
    counter.Reset();
    // Reset clears every count, so the fallback of 60 comes back.
    EXPECT_EQ(counter.GetMostOccurredEFPS(), 60.0f);
}

// Feeds a detector frames of `length` at `efps` and returns the reason digit of each code.
std::vector<int> reasonsOf(EFPS_Detector& detector, float length, float efps, int frames,
                           bool multiThread = false) {
    std::vector<int> reasons;
    for (int i = 0; i < frames; ++i) {
        // The same rate goes into both rate arguments, and compression stays off.
        detector.Update(length, efps, efps, false, multiThread);
        // Codes stay below 10^9, so dividing by 10^8 leaves the top digit: 560100000 plus a small
        // quota code gives 5.
        reasons.push_back(detector.GetEncryptedInfo() / 100000000);
    }
    return reasons;
}

TEST(CalibratorEfpsDetector, SteadyFramesBecomeStable) {
    CalibratorEnvironment env;
    EFPS_Detector detector;
    const std::vector<int> reasons = reasonsOf(detector, 1.0f / 60, 60, 8);
    // Reason 1 comes with the first frame, 4 while the six-frame window fills, and 5 once it holds
    // six.
    EXPECT_EQ(reasons, (std::vector<int>{1, 4, 4, 4, 4, 4, 5, 5}));
    EXPECT_TRUE(detector.IsStable());
    EXPECT_TRUE(detector.IsReadyToJudge());
    EXPECT_FALSE(detector.IsNearlyUnstable());

    EFPS_Detector fresh;
    reasonsOf(fresh, 1.0f / 60, 60, 7);
    // The first frame is not counted, so seven frames leave six in the window and the quota part
    // is that of six 1/60 s frames.
    const int32_t shortQueueInfo = CalculateQuota(std::deque<float>(6, 1.0f / 60), 60).info;
    EXPECT_EQ(fresh.GetEncryptedInfo(), 560100000 + shortQueueInfo);
}

TEST(CalibratorEfpsDetector, QueueEmptyCodeCountsFramesAndEfpsChangeResets) {
    CalibratorEnvironment env;
    EFPS_Detector detector;
    reasonsOf(detector, 0.02f, 50, 3);  // frames 2 and 3 are in the window
    EXPECT_EQ(detector.GetEncryptedInfo(),
              400000000 + 2000000 + CalculateQuota({0.02f, 0.02f}, 50).info);
    reasonsOf(detector, 0.02f, 50, 5);
    EXPECT_TRUE(detector.IsReadyToJudge());
    // A new EFPS of 51 empties the window: not ready, not stable, and the code is reason 1 with no
    // other digits.
    detector.Update(0.02f, 51, 51, false, false);
    EXPECT_FALSE(detector.IsReadyToJudge());
    EXPECT_FALSE(detector.IsStable());
    EXPECT_EQ(detector.GetEncryptedInfo(), 100000000);
}

// Eight frames of 1/measuredFps are judged against EFPS 60. Single-threaded, 57.5 falls below 60
// minus the default threshold of 2, and the upper bound lies between 63 and 64.5. Multi-threaded,
// the bounds lie between 53.5 and 54.5 and between 71.5 and 72.5. Reason 2 marks too slow, 3 too
// fast and 5 stable.
TEST(CalibratorEfpsDetector, ThresholdsByThreadCount) {
    CalibratorEnvironment env;
    struct Case {
        float measuredFps;
        bool multiThread;
        bool stable;
        int reason;
    };
    const Case cases[] = {
        {57.5f, false, false, 2}, {64.5f, false, false, 3}, {63.0f, false, true, 5},
        {54.5f, true, true, 5},   {53.5f, true, false, 2},  {71.5f, true, true, 5},
        {72.5f, true, false, 3},
    };
    for (const Case& c : cases) {
        EFPS_Detector detector;
        const std::vector<int> reasons =
            reasonsOf(detector, 1.0f / c.measuredFps, 60, 8, c.multiThread);
        EXPECT_EQ(detector.IsStable(), c.stable) << c.measuredFps;
        EXPECT_EQ(reasons.back(), c.reason) << c.measuredFps;
    }
}

TEST(CalibratorEfpsDetector, CompressionIsAlwaysStable) {
    CalibratorEnvironment env;
    // The property is set before the detector is built, because the refused-property test shows
    // properties being read at construction.
    env.SetProperty("debug.vendor.ais.calibrator.efps_detector.swift_lift_threshold", "4");
    EFPS_Detector detector;
    for (int i = 0; i < 10; ++i) {
        // Frames of 0.04 s with compression flagged are stable every time and carry a code of 0.
        detector.Update(0.04f, 60, 25, true, false);
        EXPECT_TRUE(detector.IsStable());
        EXPECT_FALSE(detector.IsNearlyUnstable());
        EXPECT_EQ(detector.GetEncryptedInfo(), 0);
    }
    // The same frames without compression: far below the EFPS, nearly unstable.
    detector.Update(0.04f, 60, 25, false, false);
    EXPECT_FALSE(detector.IsStable());
    EXPECT_TRUE(detector.IsNearlyUnstable());
}

TEST(CalibratorEfpsDetector, RefusedPropertiesKeepDefaults) {
    CalibratorEnvironment env;
    env.SetProperty("debug.vendor.ais.calibrator.efps_detector.eat_threshold_st", "0");
    env.SetProperty("debug.vendor.ais.calibrator.efps_detector.eat_threshold_mt", "-3");
    // 0, -3 and a non-number are all refused; only two of the three error lines are checked.
    env.SetProperty("debug.vendor.ais.calibrator.efps_detector.small_window", "abc");
    platform::log::LogCapture capture;
    // The capture must exist before construction, since the constructor logs the refusals; seven
    // frames give the default six-frame window.
    EFPS_Detector detector;
    EXPECT_TRUE(
        capture.Contains("E DURazozavid: [EFPS_Detector]\t Failed to Set "
                         "SINGLE_THREAD_UNSTABLE_FPS_THRESHOLD to target: '0'"));
    EXPECT_TRUE(
        capture.Contains("E DURazozavid: [EFPS_Detector]\t Failed to Set "
                         "NUMBER_OF_FRAMES_TO_CALCULATE_FPS to target: 'abc'"));
    // Defaults: 6 frames per rate, threshold 2.
    EXPECT_EQ(reasonsOf(detector, 1.0f / 57.5f, 60, 7).back(), 2);
}

TEST(CalibratorEfpsDetector, SmallWindowPropertyShortensTheWait) {
    CalibratorEnvironment env;
    env.SetProperty("debug.vendor.ais.calibrator.efps_detector.small_window", "2");
    EFPS_Detector detector;
    // With a two-frame window there is one frame of reason 4, instead of five, before reason 5.
    EXPECT_EQ(reasonsOf(detector, 1.0f / 60, 60, 4), (std::vector<int>{1, 4, 5, 5}));
}

}  // namespace
}  // namespace calibtest
