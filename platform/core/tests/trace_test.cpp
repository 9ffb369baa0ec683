// Checks the atrace macros and functions, with ATRACE_TAG defined before the trace headers so the
// macros write under ATRACE_TAG_HAL. TraceCapture gathers the lines the trace calls produce, and
// platform::TempRoot places trace_marker inside a temporary root. Each test compares both with the
// expected B, E, C, S and F lines carrying this process's pid. TearDown clears VENDOR_TRACE_TAGS
// and disables every tag so the next test starts with tracing off.
#define ATRACE_TAG ATRACE_TAG_HAL
#include <cutils/properties.h>
#include <cutils/trace.h>
#include <log/log.h>
#include <log/log_capture.h>
#include <utils/Trace.h>

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/temp_root.h"
#include "platform/trace_capture.h"

namespace {

using platform::trace::TraceCapture;

class TraceTest : public ::testing::Test {
  protected:
    void TearDown() override {
        unsetenv("VENDOR_TRACE_TAGS");
        atrace_set_enabled_tags(0);
    }
    std::string pid_ = std::to_string(getpid());
    platform::TempRoot root_;
};

TEST_F(TraceTest, NothingIsWrittenWhileTracingIsOff) {
    atrace_set_enabled_tags(0);
    TraceCapture capture;
    ATRACE_BEGIN("section");
    ATRACE_END();
    ATRACE_INT("counter", 1);
    EXPECT_TRUE(capture.Lines().empty());
    EXPECT_EQ("", root_.ReadFile("/sys/kernel/debug/tracing/trace_marker"));
}

TEST_F(TraceTest, EnabledTagsWriteSectionAndCounterLines) {
    atrace_set_enabled_tags(ATRACE_TAG_HAL);
    TraceCapture capture;
    ATRACE_BEGIN("HIDL::IVelmoraBrain::notifyAppResume::server");
    ATRACE_INT("frames", -3);
    ATRACE_END();
    { ATRACE_NAME("scoped"); }
    // CAMERA is not in the enabled set, so this begin writes nothing and needs no matching end.
    atrace_begin(ATRACE_TAG_CAMERA, "other tag stays off");
    ATRACE_ASYNC_BEGIN("async", 7);
    ATRACE_ASYNC_END("async", 7);
    std::vector<std::string> expected = {
        "B|" + pid_ + "|HIDL::IVelmoraBrain::notifyAppResume::server",
        "C|" + pid_ + "|frames|-3",
        "E|" + pid_,
        "B|" + pid_ + "|scoped",
        "E|" + pid_,
        "S|" + pid_ + "|async|7",
        "F|" + pid_ + "|async|7",
    };
    EXPECT_EQ(expected, capture.Lines());
    std::string file;
    for (const std::string& line : expected) file += line + "\n";
    EXPECT_EQ(file, root_.ReadFile("/sys/kernel/debug/tracing/trace_marker"));
    // ATRACE_TAG_ALWAYS reads as enabled even though only HAL was set.
    EXPECT_TRUE(atrace_is_tag_enabled(ATRACE_TAG_ALWAYS));
}

// The log and the atrace feed one observer: each capture keeps only its own source's lines.
TEST_F(TraceTest, LogAndTraceCapturesKeepTheirOwnLines) {
    atrace_set_enabled_tags(ATRACE_TAG_HAL);
    platform::log::LogCapture log;
    TraceCapture trace;
    ATRACE_BEGIN("section");
    __android_log_write(ANDROID_LOG_ERROR, "tracetest", "logged");
    ATRACE_END();
    EXPECT_EQ(std::vector<std::string>{"E tracetest: logged"}, log.Lines());
    std::vector<std::string> traced = {"B|" + pid_ + "|section", "E|" + pid_};
    EXPECT_EQ(traced, trace.Lines());
}

TEST_F(TraceTest, SwitchesComeFromTheEnvironmentOrTheProperty) {
    // atrace_update_tags must be called to reread the switches; the property supplies them until
    // VENDOR_TRACE_TAGS is set, which then wins, and an unparsable variable makes the combined
    // CAMERA|ALWAYS check fail.
    ASSERT_EQ(0, property_set("debug.atrace.tags.enableflags", "0x800"));
    atrace_update_tags();
    EXPECT_TRUE(atrace_is_tag_enabled(ATRACE_TAG_HAL));
    EXPECT_FALSE(atrace_is_tag_enabled(ATRACE_TAG_CAMERA));
    setenv("VENDOR_TRACE_TAGS", "1024", 1);
    atrace_update_tags();
    EXPECT_FALSE(atrace_is_tag_enabled(ATRACE_TAG_HAL));
    EXPECT_TRUE(atrace_is_tag_enabled(ATRACE_TAG_CAMERA));
    setenv("VENDOR_TRACE_TAGS", "garbage", 1);
    atrace_update_tags();
    EXPECT_FALSE(atrace_is_tag_enabled(ATRACE_TAG_CAMERA | ATRACE_TAG_ALWAYS));
}

}  // namespace
