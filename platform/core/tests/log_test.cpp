// Checks the logging calls through LogCapture, which records each line as a level letter, the tag,
// a colon and the text. LOG_TAG is defined before the include so that the ALOG macros tag their
// lines logtest. The LogTest fixture saves the process-wide minimum priority in SetUp and sets it
// back in TearDown, so each case may change it freely.
#define LOG_TAG "logtest"
#include <log/log.h>
#include <log/log_capture.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::log::LogCapture;

// Restores the process-wide minimum priority after each case.
class LogTest : public ::testing::Test {
  protected:
    void SetUp() override { saved_ = __android_log_get_minimum_priority(); }
    void TearDown() override { __android_log_set_minimum_priority(saved_); }
    int saved_ = ANDROID_LOG_VERBOSE;
};

TEST_F(LogTest, LinesCarryLevelTagAndText) {
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    LogCapture capture;
    ALOGD("found exist Brain for %d", 42);
    // A single trailing newline is dropped from the text; inner newlines and doubled blanks stay.
    ALOGI("%s\n", "pagewarm service start!");
    ALOGW("two  blanks kept");
    ALOGE("PID %d is alreay resumed, skip duplicate notification", 7);
    // A null tag still gives the separator, with nothing before it.
    __android_log_print(ANDROID_LOG_ERROR, nullptr, "no tag");
    __android_log_write(ANDROID_LOG_INFO, "other", "multi\nline");
    std::vector<std::string> expected = {
        "D logtest: found exist Brain for 42",
        "I logtest: pagewarm service start!",
        "W logtest: two  blanks kept",
        "E logtest: PID 7 is alreay resumed, skip duplicate notification",
        "E : no tag",
        "I other: multi\nline",
    };
    EXPECT_EQ(expected, capture.Lines());
}

TEST_F(LogTest, LongMessagesAreNotCut) {
    LogCapture capture;
    std::string text(2000, 'x');
    ALOGE("%s", text.c_str());
    ASSERT_EQ(1u, capture.Lines().size());
    EXPECT_EQ("E logtest: " + text, capture.Lines()[0]);
}

TEST_F(LogTest, MinimumPriorityGatesLowerLevels) {
    // Setting the gate returns the level it replaced, here the one SetUp saved.
    EXPECT_EQ(saved_, __android_log_set_minimum_priority(ANDROID_LOG_WARN));
    LogCapture capture;
    ALOGD("dropped debug");
    ALOGI("dropped info");
    ALOGW("kept warning");
    ALOGE("kept error");
    // A call below the gate writes nothing and returns 0.
    EXPECT_EQ(0, __android_log_print(ANDROID_LOG_INFO, "t", "x"));
    // Under the WARN gate an INFO line is not loggable and a WARN line is.
    EXPECT_FALSE(__android_log_is_loggable(ANDROID_LOG_INFO, "t", ANDROID_LOG_INFO));
    EXPECT_TRUE(__android_log_is_loggable(ANDROID_LOG_WARN, "t", ANDROID_LOG_INFO));
    std::vector<std::string> expected = {"W logtest: kept warning", "E logtest: kept error"};
    EXPECT_EQ(expected, capture.Lines());

    // SILENT drops even error lines.
    __android_log_set_minimum_priority(ANDROID_LOG_SILENT);
    capture.Clear();
    ALOGE("silenced");
    EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(LogTest, CaptureEndsWithItsObject) {
    LogCapture outer;
    {
        // Both captures record a line while both exist; the inner one stops when it is destroyed
        // and the outer goes on.
        LogCapture inner;
        ALOGI("both");
        EXPECT_TRUE(inner.Contains("I logtest: both"));
    }
    ALOGI("outer only");
    std::vector<std::string> expected = {"I logtest: both", "I logtest: outer only"};
    EXPECT_EQ(expected, outer.Lines());
}

using LogDeathTest = LogTest;

TEST_F(LogDeathTest, AssertPrintsThenAborts) {
    EXPECT_DEATH(__android_log_assert("result == Looper::POLL_ERROR", "brain",
                                      "RenderThread Looper POLL_ERROR!"),
                 "F brain: RenderThread Looper POLL_ERROR!");
    // The pattern is a regular expression, so the plus is escaped; the text of the failed
    // condition becomes the message.
    EXPECT_DEATH(LOG_ALWAYS_FATAL_IF(1 + 1 == 2), "F logtest: Assertion failed: 1 \\+ 1 == 2");
    // With neither a condition nor a message, the line still names a failed assertion.
    EXPECT_DEATH(__android_log_assert(nullptr, "t", nullptr), "F t: Unspecified assertion failed");
}

TEST_F(LogDeathTest, FatalIgnoresTheGate) {
    __android_log_set_minimum_priority(ANDROID_LOG_SILENT);
    // A fatal line is still written, and the process still aborts, with logging silenced.
    EXPECT_DEATH(LOG_ALWAYS_FATAL("bye %d", 1), "F logtest: bye 1");
}

}  // namespace
