/*
 * Tests the log gate: a line at each Android priority is written only when Utils::loglevel_ is at
 * or above that priority's threshold, from 0 for errors up to 4 for verbose. The tests also check
 * the starting switch values and the extra debug switch needed by AIS_LOGD_FLAG.
 */
#include <gtest/gtest.h>

#include "brain_test_env.h"

namespace android {
namespace durazozavid {
namespace {

class LogGateTest : public BrainTest {};

TEST_F(LogGateTest, EachPriorityPassesFromItsThreshold) {
    const struct {
        int priority;
        char letter;
        int threshold;
    } priorities[] = {{ANDROID_LOG_ERROR, 'E', 0},
                      {ANDROID_LOG_WARN, 'W', 1},
                      {ANDROID_LOG_INFO, 'I', 2},
                      {ANDROID_LOG_DEBUG, 'D', 3},
                      {ANDROID_LOG_VERBOSE, 'V', 4}};
    // Levels -1 and 5 lie below and above every threshold: at -1 even errors are dropped, and at 5
    // every priority is written.
    for (int level = -1; level <= 5; ++level) {
        Utils::loglevel_ = level;
        for (const auto& p : priorities) {
            capture_.Clear();
            AIS_LOG_PRI(p.priority, "level %d message", level);
            const bool written = Logged(p.letter, "level " + std::to_string(level) + " message");
            EXPECT_EQ(written, level >= p.threshold) << "level " << level << " prio " << p.letter;
            // IsLoggable must give the same answer as the actual write, or callers that guard on
            // it would diverge from the output.
            EXPECT_EQ(Utils::IsLoggable(p.priority), level >= p.threshold);
        }
    }
}

TEST_F(LogGateTest, StartsAtLevelTwoWithEverySwitchOff) {
    EXPECT_EQ(Utils::loglevel_.load(), 2);
    EXPECT_FALSE(Utils::debug_ || Utils::dumpfile_ || Utils::noselect_ || Utils::profile_ ||
                 Utils::observeonly_);
    // Level 1 sits on the warning threshold and below the info threshold of 2.
    Utils::loglevel_ = 1;
    AIS_LOGI("an information");
    AIS_LOGW("a warning");
    EXPECT_FALSE(Logged('I', "an information"));
    EXPECT_TRUE(Logged('W', "a warning"));
}

TEST_F(LogGateTest, DebugFlagLinesNeedTheSwitchAndTheLevel) {
    const struct {
        int level;
        bool debug;
        bool written;
    } cases[] = {{3, false, false}, {3, true, true}, {2, true, false}, {4, true, true}};
    for (const auto& c : cases) {
        Utils::loglevel_ = c.level;
        Utils::debug_ = c.debug;
        capture_.Clear();
        AIS_LOGD_FLAG("flagged line");
        EXPECT_EQ(Logged('D', "flagged line"), c.written) << c.level << " " << c.debug;
    }
}

}  // namespace
}  // namespace durazozavid
}  // namespace android
