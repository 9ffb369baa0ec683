// Vibrator nodes: written without being created, read whole.
#include "vibrator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engineer_settings.h"
#include "engineer_tree.h"
#include "log_lines.h"

namespace engineer_test {
namespace {

using namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation;

std::string Node(const char* name) {
    return std::string(kVibratorDir) + name;
}

class VibratorTest : public ::testing::Test {
  protected:
    // Each of the seven nodes starts as "old content\n". A test can then tell a node that was
    // rewritten, and truncated, from one that was left alone.
    VibratorTest() : tree_(Layout::kLegacy) {
        for (const char* node :
             {"cali", "f0", "lra_resistance", "duration", "index", "activate", "motor_old"}) {
            tree_.MakeFile(Node(node), "old content\n");
        }
    }
    std::string Content(const char* node) const { return tree_.root().ReadFile(Node(node)); }
    // Unlinking a node lets a test check that the code under test fails on it and does not create
    // it again.
    void Remove(const char* node) { ASSERT_EQ(::unlink(tree_.Path(Node(node)).c_str()), 0); }
    EngineerTree tree_;
};

// Each write replaces the whole of "old content\n" and ends in one line break. The duration
// 4294967295u is read back as "-1", so it is written as a signed 32-bit value (0xFFFFFFFF is -1).
TEST_F(VibratorTest, WritesTruncateAndEndInLineBreak) {
    EXPECT_EQ(StartF0Calibrate(), 0);
    EXPECT_EQ(Content("cali"), "1\n");
    EXPECT_EQ(StartVibrate(4294967295u, 1, 0), 0);
    EXPECT_EQ(Content("duration"), "-1\n");
    EXPECT_EQ(Content("index"), "1\n");
    EXPECT_EQ(Content("activate"), "1\n");
    // Only the second argument, 3, reaches motor_old.
    EXPECT_EQ(StartAgeVibrate(7, 3), 0);
    EXPECT_EQ(Content("motor_old"), "3\n");
}

// StartVibrate writes duration, then index, then activate. When index is missing it stops with -1
// and logs errno 2. activate keeps its old text and index is not created.
TEST_F(VibratorTest, MissingIndexNodeStopsBeforeActivate) {
    Remove("index");
    platform::log::LogCapture log;
    EXPECT_EQ(StartVibrate(250, 3, 0), -1);
    EXPECT_EQ(Content("duration"), "250\n");
    EXPECT_EQ(Content("activate"), "old content\n");
    EXPECT_FALSE(tree_.Exists(Node("index")));
    EXPECT_TRUE(log.Contains(ErrorLine("Failed to set index (2): No such file or directory")));
}

// A directory in place of a node fails with errno 21 (EISDIR). A link to /dev/full fails at the
// write with errno 28 (ENOSPC).
TEST_F(VibratorTest, UnopenableAndUnwritableNodesFail) {
    Remove("cali");
    ASSERT_EQ(::mkdir(tree_.Path(Node("cali")).c_str(), 0755), 0);
    platform::log::LogCapture log;
    EXPECT_EQ(StartF0Calibrate(), -1);
    EXPECT_TRUE(log.Contains(ErrorLine("Failed to start vibrator calibrate (21): Is a directory")));

    Remove("motor_old");
    ASSERT_EQ(::symlink("/dev/full", tree_.Path(Node("motor_old")).c_str()), 0);
    EXPECT_EQ(StartAgeVibrate(0, 1), -1);
    EXPECT_TRUE(
        log.Contains(ErrorLine("Failed to start age vibrator (28): No space left on device")));

    // A missing duration, the first step, stops the call before index is touched.
    Remove("duration");
    EXPECT_EQ(StartVibrate(1, 1, 1), -1);
    EXPECT_EQ(Content("index"), "old content\n");
    EXPECT_TRUE(log.Contains(ErrorLine("Failed to set duration (2): No such file or directory")));

    // duration is recreated empty so the call reaches activate, its last step.
    tree_.MakeFile(Node("duration"), "");
    Remove("activate");
    EXPECT_EQ(StartVibrate(1, 1, 1), -1);
    EXPECT_FALSE(tree_.Exists(Node("activate")));
    EXPECT_TRUE(log.Contains(ErrorLine("Failed to start vibrate (2): No such file or directory")));
}

// Reads return the node's bytes unchanged, trailing line break included. An empty node gives code
// 0 and empty text, and a missing node gives code -1.
TEST_F(VibratorTest, ReadsNodeTextUnchanged) {
    tree_.MakeFile(Node("f0"), "1705\n");
    tree_.MakeFile(Node("lra_resistance"), "");
    NodeText f0 = GetF0CalibrateResult();
    EXPECT_EQ(f0.code, 0);
    EXPECT_EQ(f0.text, "1705\n");
    NodeText impedance = GetImpedance();
    EXPECT_EQ(impedance.code, 0);
    EXPECT_EQ(impedance.text, "");
    Remove("lra_resistance");
    impedance = GetImpedance();
    EXPECT_EQ(impedance.code, -1);
    EXPECT_EQ(impedance.text, "");
}

}  // namespace
}  // namespace engineer_test
