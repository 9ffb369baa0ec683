/*
 * Checks that oxel_print_log maps each numeric level onto a platform log priority and that the
 * platform's minimum priority filters what gets through. A LogCapture records each emitted line as
 * "letter tag: message" for comparison.
 */
#include <gtest/gtest.h>
#include <log/log.h>
#include <log/log_capture.h>

#include "oxel_osal_log.h"

namespace {

struct LevelCase {
    uint32_t level;
    const char* line;
};

TEST(OsalLog, LevelsMapOntoPlatformPriorities) {
    // Levels 4 and 5 both come out as D, so two levels share one priority.
    const LevelCase cases[] = {
        {1, "E CERT_MGR: code 7"}, {2, "W CERT_MGR: code 7"}, {3, "I CERT_MGR: code 7"},
        {4, "D CERT_MGR: code 7"}, {5, "D CERT_MGR: code 7"}, {6, "V CERT_MGR: code 7"},
    };
    for (const LevelCase& c : cases) {
        // Made inside the loop, so each case's capture holds only its own line.
        platform::log::LogCapture capture;
        oxel_print_log(c.level, nullptr, __LINE__, "CERT_MGR", "code %d", 7);
        EXPECT_EQ(capture.Lines(), std::vector<std::string>{c.line}) << "level " << c.level;
    }
}

TEST(OsalLog, FilteredLevelsAreDropped) {
    // The old minimum is put back before the check, so later tests log at their usual level.
    int previous = __android_log_set_minimum_priority(ANDROID_LOG_WARN);
    platform::log::LogCapture capture;
    oxel_print_log(OXEL_LOG_INFO, nullptr, __LINE__, "T", "info");
    // With WARN as the minimum, both INFO and entry/exit must be dropped.
    oxel_print_log(OXEL_LOG_ENTRY_EXIT, nullptr, __LINE__, "T", "enter");
    oxel_print_log(OXEL_LOG_WARNING, nullptr, __LINE__, "T", "warn");
    __android_log_set_minimum_priority(previous);
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{"W T: warn"});
}

}  // namespace
