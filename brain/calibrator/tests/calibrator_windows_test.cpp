// Voting windows, speed-up windows, recover and speed-down windows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <log/log_capture.h>

#include "BigWindow.h"
#include "EmergentWindows.h"
#include "calibrator_harness.h"

namespace calibtest {
namespace {

using namespace android::durazozavid::CalibratorLibs;
using android::durazozavid::Utils;

// The length of one frame at 60 fps, about 16.67 ms.
constexpr float kFrame60 = 1.0f / 60;

// Frames whose mean lies beyond both vote margins (long), between them, or below both.
constexpr float kLongForBothVotes = 0.0175f;
// 16.75 ms: counted long by the first vote's margin but not by the second vote's wider one.
constexpr float kLongForFirstVoteOnly = 0.01675f;
constexpr float kShort = 0.016f;

// Builds a voter with sub-windows of 4 and gives each listed length four equal frames, so each
// entry becomes that sub-window's mean.
VotesResult voteOnSubWindows(const std::vector<float>& subWindowLengths) {
    UnlimitSizeAverageWindowVoter voter(4);
    for (float length : subWindowLengths) {
        for (int i = 0; i < 4; ++i) voter.Update(length, 0.005f, 60);
    }
    EXPECT_TRUE(voter.IsReadyToVote());
    return voter.Vote();
}

// The voter is ready at 8 frames (two whole sub-windows of 4). The ninth frame starts a partial
// sub-window, and readiness is lost.
TEST(CalibratorVoter, Readiness) {
    UnlimitSizeAverageWindowVoter voter(4);
    EXPECT_FALSE(voter.IsReadyToVote());
    for (int i = 0; i < 8; ++i) voter.Update(kShort, 0, 60);
    EXPECT_TRUE(voter.IsReadyToVote());
    voter.Update(kShort, 0, 60);
    EXPECT_FALSE(voter.IsReadyToVote());
}

TEST(CalibratorVoter, VoteTable) {
    struct Case {
        int longForBoth;
        int longForFirstOnly;
        int shortWindows;
        uint32_t speedUpVotes;
        int32_t result;
    };
    const Case cases[] = {
        {8, 0, 8, 8, 1},  // tie, second vote ties again: speed up
        {0, 8, 8, 0, 0},  // tie, the second vote's wider margin finds nothing long
        {9, 0, 7, 9, 1},  // majority without a second vote
        {7, 0, 9, 7, 0},
    };
    // Each case builds 16 sub-windows, so 8 long against 8 short is a tie that calls for a second
    // vote, and 9 long is a majority.
    for (const Case& c : cases) {
        std::vector<float> lengths;
        lengths.insert(lengths.end(), c.longForBoth, kLongForBothVotes);
        lengths.insert(lengths.end(), c.longForFirstOnly, kLongForFirstVoteOnly);
        lengths.insert(lengths.end(), c.shortWindows, kShort);
        const VotesResult result = voteOnSubWindows(lengths);
        EXPECT_EQ(result.numberOfSpeedUpVotes, c.speedUpVotes);
        EXPECT_EQ(result.votesResult, c.result);
    }
}

// The ninth frame, at 50 ms, forms a last sub-window of its own. It casts the only speed-up vote
// of three, so the result stays 0.
TEST(CalibratorVoter, LastSubWindowHoldsTheNewestFrame) {
    UnlimitSizeAverageWindowVoter voter(4);
    for (int i = 0; i < 8; ++i) voter.Update(kShort, 0, 60);
    voter.Update(0.05f, 0, 60);
    const VotesResult result = voter.Vote();
    EXPECT_EQ(result.numberOfSpeedUpVotes, 1u);
    EXPECT_EQ(result.votesResult, 0);
}

// The range is half-open [begin, end). Indices 1 and 2 give (2 + 3) / 2 = 2.5. An end past the
// size is clamped, so from 2 the average is (3 + 6) / 2 = 4.5. An empty range gives NaN.
TEST(CalibratorVoter, AverageOfARange) {
    const std::deque<float> queue{1, 2, 3, 6};
    EXPECT_FLOAT_EQ(GetAverage(queue, 1, 3), 2.5f);
    EXPECT_FLOAT_EQ(GetAverage(queue, 2, std::numeric_limits<unsigned long>::max()), 4.5f);
    EXPECT_TRUE(std::isnan(GetAverage(queue, 2, 2)));
}

// Two extrema are dropped from each end, so four values would leave nothing to average and Average
// throws std::out_of_range.
TEST(CalibratorExtremaRemovedAverager, NeedsMoreThanFourValues) {
    ExtremaRemovedAverager averager;
    for (float v : {5.0f, 1.0f, 9.0f, 3.0f}) averager.Update(v);
    try {
        averager.Average();
        FAIL() << "four values cannot be averaged";
    } catch (const std::out_of_range& error) {
        EXPECT_EQ(std::string(error.what()),
                  "\nError occur while ExtremaRemovedAverager::Average():\n"
                  "\t All of the elements will be removed, and not able to calculate average.\n"
                  "\t (Do you forget to call enough ExtremaRemovedAverager::Update()?)\n"
                  "\t Note:\n"
                  "In ExtremaRemovedAverager:\n"
                  "\t NUMBER_OF_EXTREMA = 2\n"
                  "\t arrayOfValues.size() = 4\n"
                  "\t arrayOfValues = \t[\n\t  1, 3, 5, 9\n\t]\n\n");
    }
    // With five values, sorted 1, 3, 4, 5, 9, dropping the two lowest and the two highest leaves
    // 4.
    averager.Update(4.0f);
    EXPECT_EQ(averager.Average(), 4.0f);
}

// Eight 125 ms frames make exactly 1.0 s, which is not past one second. Frames 9 to 11 pass it but
// end partway through a sub-window. The 12th frame completes the third sub-window, so the decision
// is due, and all three sub-windows vote to speed up with step 0.5.
TEST(CalibratorMiddleWindow, DecidesOnlyPastOneSecondOnWholeSubWindows) {
    MiddleWindow window(4);
    for (int i = 0; i < 8; ++i) window.Update(0.125f, 0, 60);  // exactly 1.0 s
    EXPECT_FALSE(window.IsTimeToDecideIfSpeedUp());
    for (int i = 0; i < 3; ++i) {
        window.Update(0.125f, 0, 60);
        EXPECT_FALSE(window.IsTimeToDecideIfSpeedUp());
    }
    window.Update(0.125f, 0, 60);
    EXPECT_TRUE(window.IsTimeToDecideIfSpeedUp());
    EXPECT_TRUE(window.ShouldSpeedUp());
    EXPECT_EQ(window.GetRecommendStepSize(), 0.5f);
    EXPECT_EQ(window.GetSpeedUpVotes().numberOfSpeedUpVotes, 3u);
    window.Reset();
    EXPECT_FALSE(window.ShouldSpeedUp());
    EXPECT_EQ(window.GetSpeedUpVotes().votesResult, 0);
}

TEST(CalibratorMiddleWindow, LongAverageButKeepingVote) {
    MiddleWindow window(4);
    // 10 short sub-windows against 6 long ones whose frames pull the mean above the limit.
    for (int i = 0; i < 40; ++i) window.Update(0.0165f, 0, 60);
    for (int i = 0; i < 24; ++i) window.Update(0.05f, 0, 60);
    // 40 x 16.5 ms plus 24 x 50 ms is 1.86 s and ends on a whole sub-window, so a decision is due.
    // The vote is 10 short against 6 long, so it keeps the current setting and the step is 0.
    ASSERT_TRUE(window.IsTimeToDecideIfSpeedUp());
    EXPECT_EQ(window.GetSpeedUpVotes().votesResult, 0);
    EXPECT_FALSE(window.ShouldSpeedUp());
    EXPECT_EQ(window.GetRecommendStepSize(), 0.0f);
}

// By default a single middle window is enough to decide. 16 ms frames are short at 60 fps, so the
// window speeds down with step 0.5. Notifying again without Reset keeps the decision due and logs
// counterOfMiddleWindows = 2.
TEST(CalibratorBigWindow, DecisionTargetAndSetting) {
    CalibratorEnvironment env;
    BigWindow window;
    window.Update(0.016f);
    window.NotifyWhenMiddleWindowReached(60);
    EXPECT_TRUE(window.IsTimeToDecideIfSpeedDown());
    EXPECT_TRUE(window.ShouldSpeedDown());
    EXPECT_EQ(window.GetRecommendStepSize(), 0.5f);
    {
        platform::log::LogCapture capture;
        window.NotifyWhenMiddleWindowReached(60);  // without Reset
        EXPECT_TRUE(window.IsTimeToDecideIfSpeedDown());
        ASSERT_FALSE(capture.Lines().empty());
        EXPECT_NE(capture.Lines()[0].find("\t counterOfMiddleWindows = 2\n"), std::string::npos);
    }
    window.Reset();
    // With bw 3 and a Reset after each decision, every third notification makes a decision due.
    ApplySetting("bw", "3");
    std::vector<bool> decisions;
    for (int i = 0; i < 6; ++i) {
        window.Update(0.02f);
        window.NotifyWhenMiddleWindowReached(60);
        decisions.push_back(window.IsTimeToDecideIfSpeedDown());
        if (decisions.back()) {
            EXPECT_FALSE(window.ShouldSpeedDown());  // 20 ms frames are long at 60 fps
            window.Reset();
        }
    }
    EXPECT_EQ(decisions, (std::vector<bool>{false, false, true, false, false, true}));
    {
        platform::log::LogCapture capture;
        ApplySetting("fsd", "0");
        ASSERT_EQ(capture.Lines().size(), 1u);
        EXPECT_NE(capture.Lines()[0].find(
                      "Error occur while Calibrator::SetWindowsToSpeedDown():\nInvalid target "
                      "NUMBER_OF_MIDDLE_WINDOWS_TO_DECIDE_IF_SPEED_DOWN:\n\t The target value "
                      "should > 0,\n\t However:\t\t targetFramesToSpeedDown = '0'"),
                  std::string::npos);
    }
    // The refused fsd 0 leaves the count at 3, so one notification after the last Reset is not
    // enough. Resetting big_win restores the default, and that one notification then suffices.
    window.NotifyWhenMiddleWindowReached(60);
    EXPECT_FALSE(window.IsTimeToDecideIfSpeedDown());  // still 3
    ApplySetting("big_win", "reset");
    EXPECT_TRUE(window.IsTimeToDecideIfSpeedDown());
}

// A step size property of 0.8 is used as the step. An unparsable value still lets the window speed
// down, but with step 0.
TEST(CalibratorBigWindow, StepSizeProperty) {
    CalibratorEnvironment env;
    env.SetProperty("debug.vendor.ais.calibrator.big_window.step_size", "0.8");
    {
        BigWindow window;
        window.Update(0.016f);
        window.NotifyWhenMiddleWindowReached(60);
        EXPECT_FLOAT_EQ(window.GetRecommendStepSize(), 0.8f);
    }
    env.SetProperty("debug.vendor.ais.calibrator.big_window.step_size", "fast");
    BigWindow window;
    window.Update(0.016f);
    window.NotifyWhenMiddleWindowReached(60);
    EXPECT_TRUE(window.ShouldSpeedDown());
    EXPECT_EQ(window.GetRecommendStepSize(), 0.0f);
}

// A queue whose info code is fixed, to see how the window cuts it.
class FixedInfoQueue : public FrameLengthsQueue {
  public:
    // Every other override is inert, so only the fixed code reaches the window.
    explicit FixedInfoQueue(int32_t info) : info_(info) {}
    void Update(float, int) override {}
    float GetQuota() const override { return 0; }
    int32_t GetEncryptedInfo() const override { return info_; }
    bool IsLastFrameLong(float) const override { return false; }
    bool IsReady() const override { return false; }
    void Reset() override {}
    std::string GetDebugInfo() const override { return ""; }

  private:
    int32_t info_;
};

// Fed by a 4-frame queue. Three 20 ms frames put the queue about 10 ms behind (3 x 3.33 ms), and a
// newest frame that is not long gives no step.
TEST(CalibratorHyperSpeedUpWindow, GrowingStepAndFinish) {
    auto queue = std::make_shared<FixedLengthFrameLengthsQueue>(4);
    HyperSpeedUpWindow window(queue);
    CalibratorEnvironment env;
    SystemInfo info;
    // Behind by 10 ms with a newest frame that is not long: no step, the index stays.
    for (float length : {0.02f, 0.02f, 0.02f, 0.0167f}) queue->Update(length, 60);
    window.Update(info);
    EXPECT_FALSE(window.ShouldSpeedUp());
    EXPECT_EQ(window.GetRecommendStepSize(), 0.0f);
    queue->Reset();
    for (float length : {kFrame60, kFrame60, kFrame60, kFrame60 + 0.01f}) queue->Update(length, 60);
    std::vector<float> steps;
    // Repeated Updates on the same queue grow the step from 0.5 to 1.0, where it stays. Reset
    // brings it back to 0.5.
    for (int i = 0; i < 3; ++i) {
        window.Update(info);
        steps.push_back(window.GetRecommendStepSize());
    }
    EXPECT_EQ(steps, (std::vector<float>{0.5f, 1.0f, 1.0f}));
    window.Reset();
    window.Update(info);
    EXPECT_EQ(window.GetRecommendStepSize(), 0.5f);
    EXPECT_FALSE(window.IsFinished());

    // The window finishes only once the queue is ready with four on-time frames, which leaves a
    // quota of 0.
    queue->Reset();
    for (int i = 0; i < 3; ++i) queue->Update(kFrame60, 60);
    EXPECT_FALSE(window.IsFinished());  // not ready
    queue->Update(kFrame60, 60);
    EXPECT_EQ(queue->GetQuota(), 0.0f);
    EXPECT_TRUE(window.IsFinished());
}

// The window keeps the last five digits of the queue's code, keeps its sign, and multiplies by
// 1000. 1234567 gives 34567 and then 34567000, and 11313 gives 11313000.
TEST(CalibratorHyperSpeedUpWindow, EncryptedInfoKeepsFiveDigits) {
    EXPECT_EQ(HyperSpeedUpWindow(std::make_shared<FixedInfoQueue>(1234567)).GetEncryptedInfo(),
              34567000);
    EXPECT_EQ(HyperSpeedUpWindow(std::make_shared<FixedInfoQueue>(-1234567)).GetEncryptedInfo(),
              -34567000);
    EXPECT_EQ(HyperSpeedUpWindow(std::make_shared<FixedInfoQueue>(11313)).GetEncryptedInfo(),
              11313000);
}

// SetUp primes SystemInfo with a first sample, so every fed frame yields differences. Each feed
// then updates info_ and passes it to the window.
class SceneChangedWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const PERF_SAMPLE first = samples_.Next(FrameLayout());
        info_.Update(&first);  // primes time stamp and counters
    }
    // Feeds one frame of 25 ms at 60 fps with these per-frame values.
    void feed(EmergentSpeedUpWindowWhenSceneChanged& window, uint64_t instructions,
              uint64_t controlRuntime_ns) {
        FrameLayout layout;
        layout.frameLength_ms = 25.0;
        layout.threadCount = 2;
        layout.instructions = instructions;
        layout.controlRuntime_ns = controlRuntime_ns;
        layout.renderRuntime_ns = 4000000;
        const PERF_SAMPLE sample = samples_.Next(layout);
        info_.Update(&sample);
        window.Update(info_);
    }
    // A span with instructions mean 1e6, deviation 1e5, control run time 2 ms +- 0.5 ms.
    void previousSpan(EmergentSpeedUpWindowWhenSceneChanged& window) {
        feed(window, 900000, 1500000);
        feed(window, 1100000, 2500000);
        feed(window, 900000, 1500000);
        feed(window, 1100000, 2500000);
        EXPECT_FALSE(window.ShouldEmergentSpeedUp());  // no statistics yet
        // Reset closes the span, whose figures become the statistics that the next span is judged
        // against.
        window.Reset();
    }

    CalibratorEnvironment env_;
    PerfSampleBuilder samples_;
    SystemInfo info_;
};

TEST_F(SceneChangedWindowTest, NeverDecidesBeforeTheFirstReset) {
    EmergentSpeedUpWindowWhenSceneChanged window(4);
    for (int i = 0; i < 12; ++i) {
        feed(window, 100000, 9000000);
        EXPECT_FALSE(window.ShouldEmergentSpeedUp());
    }
}

// Against a mean of 1e6 with deviation 1e5, 700000 is 3 deviations below and decides, while 850000
// is 1.5 below and does not. A control time of 4 ms is 4 deviations above 2 ms in each case.
TEST_F(SceneChangedWindowTest, WorkedExample) {
    struct Case {
        uint64_t instructions;
        uint64_t controlRuntime_ns;
        bool decides;
    };
    // A control run time of 0 is replaced by the larger run time, the render thread's 4 ms.
    for (const Case& c :
         {Case{700000, 4000000, true}, Case{850000, 4000000, false}, Case{700000, 0, true}}) {
        EmergentSpeedUpWindowWhenSceneChanged window(4);
        previousSpan(window);
        // The first three frames of the new span never decide. The verdict comes once the fourth
        // frame fills the window of 4.
        for (int i = 0; i < 3; ++i) {
            feed(window, c.instructions, c.controlRuntime_ns);
            EXPECT_FALSE(window.ShouldEmergentSpeedUp());
        }
        feed(window, c.instructions, c.controlRuntime_ns);
        EXPECT_EQ(window.ShouldEmergentSpeedUp(), c.decides) << c.instructions;
        EXPECT_EQ(window.GetRecommendStepSize(), c.decides ? 0.2f : 0.0f);
    }
}

// The windows read FrameInfoCenter, a shared singleton. centreHolds resets it before each case, so
// no frames carry over from earlier cases.
class CentreWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < 2; ++i) {
            const PERF_SAMPLE sample = samples_.Next(FrameLayout());
            info_.Update(&sample);  // EFPS 60
        }
    }
    // Puts these four frames at 60 fps into the centre's windows.
    static void centreHolds(std::initializer_list<float> lengths) {
        FrameInfoCenter& center = FrameInfoCenter::GetInstance();
        center.Reset();
        for (float length : lengths) center.Update(length, 60, false);
    }

    CalibratorEnvironment env_;
    PerfSampleBuilder samples_;
    SystemInfo info_;
};

// The step grows with how far the newest frame overruns one 60 fps frame: +20 ms gives 0.3, +10 ms
// gives 0.2, and +5 ms gives 0.1.
TEST_F(CentreWindowTest, FrameLengthLongSteps) {
    EmergentSpeedUpWindowWhenFrameLengthLong window(4);
    struct Case {
        float lastFrame;
        float step;
    };
    for (const Case& c : {Case{kFrame60 + 0.02f, 0.3f}, Case{kFrame60 + 0.01f, 0.2f},
                          Case{kFrame60 + 0.005f, 0.1f}}) {
        centreHolds({kFrame60, kFrame60, kFrame60, c.lastFrame});
        window.Update(info_);
        EXPECT_TRUE(window.ShouldEmergentSpeedUp());
        EXPECT_EQ(window.GetRecommendStepSize(), c.step) << c.lastFrame;
    }
    centreHolds({kFrame60 + 0.001f, kFrame60, kFrame60, kFrame60});  // behind, newest not long
    window.Update(info_);
    EXPECT_FALSE(window.ShouldEmergentSpeedUp());
    EXPECT_EQ(window.GetRecommendStepSize(), 0.0f);
    centreHolds({kFrame60, kFrame60 + 0.02f});  // not ready
    window.Update(info_);
    EXPECT_FALSE(window.ShouldEmergentSpeedUp());
}

// Targets 8 and then 7 are notified. Each true ShouldRecover is used up by one
// GetAllowTimeToRecover, and every recovered value stays at or below 8, the first target.
TEST_F(CentreWindowTest, RecoverTowardsTheFirstTarget) {
    EmergentRecoverWindow window(4);
    window.NotifyWhenEmergentSpeedUp(8.0f);
    window.NotifyWhenEmergentSpeedUp(7.0f);
    centreHolds({0.010f, 0.010f, 0.010f, 0.0176f});  // ahead, newest long
    struct Case {
        float current;
        float recovered;
    };
    for (const Case& c : {Case{6.0f, 6.5f}, Case{7.6f, 7.8f}, Case{7.9f, 8.0f}}) {
        window.Update(info_);
        ASSERT_TRUE(window.ShouldRecover());
        EXPECT_FLOAT_EQ(window.GetAllowTimeToRecover(c.current), c.recovered);
        EXPECT_FALSE(window.ShouldRecover());
    }
    // After Reset, only 7 is notified, and 6.9 recovers to that 7.
    window.Reset();
    window.NotifyWhenEmergentSpeedUp(7.0f);
    window.Update(info_);
    EXPECT_FLOAT_EQ(window.GetAllowTimeToRecover(6.9f), 7.0f);

    // Being ahead of schedule alone does not trigger a recovery; the newest frame must also be
    // long.
    centreHolds({0.010f, 0.010f, 0.010f, 0.0166f});  // ahead, newest not long
    window.Update(info_);
    EXPECT_FALSE(window.ShouldRecover());
}

// In version 1, the allow time jumps straight to the notified 8, and ShouldRecover stays true
// afterwards.
TEST_F(CentreWindowTest, RecoverAtOnceInVersionOne) {
    ApplySetting("version", "1");
    EmergentRecoverWindow window(4);
    window.NotifyWhenEmergentSpeedUp(8.0f);
    centreHolds({0.010f, 0.010f, 0.010f, 0.0176f});
    window.Update(info_);
    EXPECT_EQ(window.GetAllowTimeToRecover(6.0f), 8.0f);
    EXPECT_TRUE(window.ShouldRecover());
}

// With no speed-up notified, there is nothing to recover. The current 6.0 comes back unchanged,
// with one error line logged.
TEST_F(CentreWindowTest, RecoverWithoutNotificationLogsAndKeeps) {
    EmergentRecoverWindow window(4);
    centreHolds({0.010f, 0.010f, 0.010f, 0.0176f});
    window.Update(info_);
    EXPECT_FALSE(window.ShouldRecover());
    platform::log::LogCapture capture;
    EXPECT_EQ(window.GetAllowTimeToRecover(6.0f), 6.0f);
    ASSERT_EQ(capture.Lines().size(), 1u);
    EXPECT_NE(capture.Lines()[0].find(
                  "Error occur while EmergentRecoverWindow::PopTargetAllowTimeToRecover():\n\t "
                  "No SpeedUp is Notified, therefore, No AllowTime should be recovered.\n"),
              std::string::npos);
}

// The cases run in order on one window. A newest frame 0.5 ms early gives 0.02, and 2 ms early
// gives 0.05. A long newest frame right after that keeps 0.05. Frames behind schedule or exactly
// on time give no speed-down.
TEST_F(CentreWindowTest, SpeedDownLevels) {
    EmergentSpeedDownWindow window(4);
    struct Case {
        std::initializer_list<float> frames;
        bool speedDown;
        float step;
    };
    const Case cases[] = {
        {{kFrame60, kFrame60, kFrame60, kFrame60 - 0.0005f}, true, 0.02f},
        {{kFrame60, kFrame60, kFrame60, kFrame60 - 0.002f}, true, 0.05f},
        {{kFrame60, kFrame60, kFrame60, 0.0176f}, true, 0.05f},  // newest long: type stays
        {{kFrame60 + 0.002f, kFrame60, kFrame60, kFrame60}, false, 0.0f},
        {{kFrame60, kFrame60, kFrame60, kFrame60}, false, 0.0f},
    };
    for (const Case& c : cases) {
        centreHolds(c.frames);
        window.Update(info_);
        EXPECT_EQ(window.ShouldEmergentSpeedDown(), c.speedDown);
        EXPECT_EQ(window.GetRecommendStepSize(), c.step);
    }
}

// Step 1 is taken from the property, 0.03. Step 2's unparsable value gives a step of 0, yet the
// window still speeds down.
TEST_F(CentreWindowTest, SpeedDownStepProperties) {
    env_.SetProperty("debug.vendor.ais.calibrator.em.sd.step_size_1", "0.03");
    env_.SetProperty("debug.vendor.ais.calibrator.em.sd.step_size_2", "lots");
    EmergentSpeedDownWindow window(4);
    centreHolds({kFrame60, kFrame60, kFrame60, kFrame60 - 0.0005f});
    window.Update(info_);
    EXPECT_EQ(window.GetRecommendStepSize(), 0.03f);
    centreHolds({kFrame60, kFrame60, kFrame60, kFrame60 - 0.002f});
    window.Update(info_);
    EXPECT_TRUE(window.ShouldEmergentSpeedDown());
    EXPECT_EQ(window.GetRecommendStepSize(), 0.0f);
}

}  // namespace
}  // namespace calibtest
