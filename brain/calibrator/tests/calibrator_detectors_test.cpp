// The abnormal-sample and multi-thread detectors.
#include <gtest/gtest.h>

#include <cmath>

#include <log/log_capture.h>

#include "AbnormalDetector.h"
#include "MultiThreadDetector.h"
#include "calibrator_harness.h"

namespace calibtest {
namespace {

using namespace android::durazozavid::CalibratorLibs;

// Each test gets a fresh environment, sample builder and SystemInfo, and a detector built with 40,
// the number of steady frames fillQueues feeds.
class AbnormalDetectorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Only info_ sees this sample, so the detector's queues start empty and the first feed
        // already has a previous time stamp and counters to difference against.
        const PERF_SAMPLE first = samples_.Next(FrameLayout());
        info_.Update(&first);  // primes time stamp and counters; EFPS 60
    }
    // One frame through SystemInfo and the detector; returns IsNormalDatum(false).
    bool feed(const FrameLayout& layout) {
        const PERF_SAMPLE sample = samples_.Next(layout);
        // SystemInfo must take the sample before the detector reads it, or the detector would
        // judge the previous frame.
        info_.Update(&sample);
        detector_.Update(info_);
        return detector_.IsNormalDatum(false);
    }
    // Fills both queues with 40 frames of 4 ms control time and 1e6 instructions.
    void fillQueues() {
        FrameLayout layout = steady();
        // Each steady frame is 17 ms at 60 fps with the default 8 ms render time, so all 40 are
        // expected to be normal.
        for (int i = 0; i < 40; ++i) ASSERT_TRUE(feed(layout));
    }
    static FrameLayout steady() {
        // Two threads make slot 1 the control thread; frame length, frame rate and render time
        // keep the FrameLayout defaults.
        FrameLayout layout;
        layout.threadCount = 2;
        layout.controlRuntime_ns = 4000000;
        layout.instructions = 1000000;
        return layout;
    }

    // It is declared first, so it is built before and destroyed after the other members, which
    // then live under the fake clock and the reset settings.
    CalibratorEnvironment env_;
    PerfSampleBuilder samples_;
    SystemInfo info_;
    AbnormalDetector detector_{40};
};

TEST_F(AbnormalDetectorTest, ImplausibleSamples) {
    {
        // A separate SystemInfo and builder keep the fixture's primed info_ out of this case; the
        // second sample gives the detector one frame to judge at EFPS 0, and the detector refuses
        // it.
        SystemInfo info;  // a first sample without frame rate gives EFPS 0
        PerfSampleBuilder samples;
        FrameLayout layout;
        layout.ofps = 0;
        PERF_SAMPLE sample = samples.Next(layout);
        info.Update(&sample);
        sample = samples.Next(layout);
        info.Update(&sample);
        AbnormalDetector detector(40);
        detector.Update(info);
        EXPECT_FALSE(detector.IsNormalDatum(false));
    }
    FrameLayout layout;
    layout.ofps = 30;
    layout.frameLength_ms = 0;
    // Zero-length frames and 5000 ms frames are refused outright, so the hard upper bound lies
    // between 4900 and 5000 ms.
    EXPECT_FALSE(feed(layout));
    layout.frameLength_ms = 5000;
    EXPECT_FALSE(feed(layout));
    layout.frameLength_ms = 4900;  // long, but the queues are not full yet
    EXPECT_TRUE(feed(layout));
}

TEST_F(AbnormalDetectorTest, LongFrameWithoutExtraWorkIsRejected) {
    fillQueues();
    FrameLayout layout = steady();
    layout.frameLength_ms = 24.5;  // limit 16.667 + 8 ms
    EXPECT_TRUE(feed(layout));
    // With full queues, 1/60 s plus 8 ms gives 24.667 ms: 24.5 ms passes, while 25.0 ms with the
    // steady control time and instruction count is refused.
    layout.frameLength_ms = 25.0;
    EXPECT_FALSE(feed(layout));
    layout.controlRuntime_ns = 5000000;  // the control thread explains the long frame
    EXPECT_TRUE(feed(layout));
    // Means are printed in seconds: 4,000,000 ns shows as 0.004, so accepting the 5 ms frame left
    // the mean where it was.
    EXPECT_NE(detector_.GetDebugInfo().find("\t\t\t\t mean(controlThreadRuntime) = 0.004\n"),
              std::string::npos);  // the outlier did not join the queue
    layout.controlRuntime_ns = 4000000;
    // 1.2e6 instructions, 20% above the steady 1e6, are enough to accept the 25 ms frame.
    layout.instructions = 1200000;  // so does extra render work
    EXPECT_TRUE(feed(layout));
    // The builder adds nothing to the cumulative counter, so the per-frame difference is 0.
    layout.instructions = 0;  // no instruction count: nothing to judge by
    EXPECT_TRUE(feed(layout));
}

TEST_F(AbnormalDetectorTest, MissingControlThreadUsesTheLargestRunTime) {
    FrameLayout layout;
    layout.threadCount = 1;
    layout.renderRuntime_ns = 6000000;
    // With one thread, the single 6 ms render time is the largest run time, and the empty queue's
    // mean becomes 0.006 s.
    feed(layout);
    EXPECT_NE(detector_.GetDebugInfo().find("\t\t\t\t mean(controlThreadRuntime) = 0.006\n"),
              std::string::npos);
    layout.threadCount = 2;
    layout.controlRuntime_ns = 0;  // a control time of 0 stays 0
    // The queue now holds two values, and (0.006 + 0) / 2 gives the 0.003 mean.
    feed(layout);
    EXPECT_NE(detector_.GetDebugInfo().find("\t\t\t\t mean(controlThreadRuntime) = 0.003\n"),
              std::string::npos);
}

TEST_F(AbnormalDetectorTest, RuntimeExaminationAndDebugText) {
    FrameLayout layout;
    layout.renderRuntime_ns = 0;
    feed(layout);
    // Zero render time passes the plain check but fails once run time is examined.
    EXPECT_TRUE(detector_.IsNormalDatum(false));
    EXPECT_FALSE(detector_.IsNormalDatum(true));
    layout.renderRuntime_ns = 34000000;  // twice the 17 ms frame
    // The boundary lies between 33 ms and 34 ms, about twice the default 17 ms frame.
    feed(layout);
    EXPECT_FALSE(detector_.IsNormalDatum(true));
    layout.renderRuntime_ns = 33000000;
    feed(layout);
    EXPECT_TRUE(detector_.IsNormalDatum(true));

    AbnormalDetector empty(40);
    const std::string text = empty.GetDebugInfo();
    // rfind from position 0 can only match at the start, so this checks that the text begins with
    // the header.
    EXPECT_EQ(
        text.rfind("In AbnormalDetector:\n\t IsNormalDatum(shouldExamineRuntime_=true) = 0\n", 0),
        0u);
    const std::string tail = "\t\t\t queueOfRenderThreadInstructions = \n\t[\n\t  \n\t]\n";
    // This guards the substr below, which would throw if the text were shorter than the tail.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(CalibratorStandardDeviation, PopulationDeviation) {
    // Population deviation: the mean is 5, the squared deviations sum to 32, 32 / 8 = 4 and its
    // root is 2; dividing by 7 instead would give about 2.14.
    EXPECT_FLOAT_EQ(CalculateStandardDeviation({2, 4, 4, 4, 5, 5, 7, 9}), 2.0f);
    EXPECT_EQ(CalculateStandardDeviation({0.004f, 0.004f, 0.004f}), 0.0f);
    EXPECT_TRUE(std::isnan(CalculateStandardDeviation({})));
}

// There is no priming here: the first feed is info_'s first sample, and each test passes in its
// own detector.
class MultiThreadDetectorTest : public ::testing::Test {
  protected:
    void feed(MultiThreadDetector& detector, uint32_t threads, uint32_t ofps = 60) {
        FrameLayout layout;
        layout.threadCount = threads;
        layout.ofps = ofps;
        const PERF_SAMPLE sample = samples_.Next(layout);
        info_.Update(&sample);
        detector.Update(info_);
    }

    CalibratorEnvironment env_;
    PerfSampleBuilder samples_;
    SystemInfo info_;
};

TEST_F(MultiThreadDetectorTest, RecentThreadCounts) {
    MultiThreadDetector detector;
    EXPECT_FALSE(detector.IsMultiThread());
    for (uint32_t threads : {1u, 1u, 2u, 1u}) feed(detector, threads);
    EXPECT_TRUE(detector.IsMultiThread());
    // The single 2 is still seen with 299 newer samples and is gone after the 300th, which fits a
    // window of the latest 300 samples.
    for (int i = 0; i < 298; ++i) feed(detector, 1);  // 299 samples after the 2
    EXPECT_TRUE(detector.IsMultiThread());
    feed(detector, 1);
    EXPECT_FALSE(detector.IsMultiThread());
}

TEST_F(MultiThreadDetectorTest, NoTrimWhileTheAppDrawsNothing) {
    MultiThreadDetector detector;
    feed(detector, 2, 0);
    // Samples with an output rate of 0 do not age the 2 out, even 320 of them; the first 60 fps
    // sample then drops it at once.
    for (int i = 0; i < 320; ++i) feed(detector, 1, 0);
    EXPECT_TRUE(detector.IsMultiThread());
    feed(detector, 1, 60);
    EXPECT_FALSE(detector.IsMultiThread());
}

TEST_F(MultiThreadDetectorTest, UserSetting) {
    MultiThreadDetector detector;
    ApplySetting("is_multi_thread", "1");
    EXPECT_TRUE(detector.IsMultiThread());
    ApplySetting("is_multi_thread", "0.7");  // truncated to 0
    EXPECT_FALSE(detector.IsMultiThread());
    // While the flag is forced off, even a 3-thread sample leaves it off.
    feed(detector, 3);
    EXPECT_FALSE(detector.IsMultiThread());
    for (const char* bad : {"2", "-1"}) {
        // Each value gets its own capture, so each refusal must log exactly one line.
        platform::log::LogCapture capture;
        ApplySetting("is_multi_thread", bad);
        ASSERT_EQ(capture.Lines().size(), 1u);
        EXPECT_NE(capture.Lines()[0].find(
                      std::string("Error occur while MultiThreadDetector::SetIsMultiThread():\n"
                                  "Invalid targetValue = ") +
                      bad +
                      "\n\t The target value must be 0 or 1.\n\t However:\t\t after "
                      "converted to int, targetValue = '" +
                      bad + "'\n"),
                  std::string::npos);
    }
    {
        platform::log::LogCapture capture;
        ApplySetting("is_multi_thread", "yes");
        ASSERT_EQ(capture.Lines().size(), 1u);
        EXPECT_NE(capture.Lines()[0].find("Cannot convert sourceString_ to targetValue_"),
                  std::string::npos);
    }
    // Refused values keep the earlier forced value of 0.
    EXPECT_FALSE(detector.IsMultiThread());
    // NAN lifts the override, and the samples fed while it held were still recorded.
    ApplySetting("is_multi_thread", "NAN");
    EXPECT_TRUE(detector.IsMultiThread());  // counting again: 3 threads were seen
}

}  // namespace
}  // namespace calibtest
