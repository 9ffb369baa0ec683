/*
 * Tests CharacterDevice against one parameter file under the test root, using the adjustable clock
 * and captured log lines. SetTargetStatus reads the file and writes the target only when it
 * differs from the file's first word. An empty target only reads. Update re-reads and restores the
 * target only when ten seconds have passed since the previous call, or since construction for the
 * first call. Each test checks both the file contents and which read, write or failure lines were
 * logged.
 */
#include <gtest/gtest.h>

#include "CharacterDevice.h"
#include "brain_test_env.h"

namespace android {
namespace durazozavid {
namespace CalibratorLibs {
namespace {

constexpr const char* kPath = "/sys/module/kestrel/parameters/fps_boost_enable";
// The clock is advanced in nanoseconds, so kMs is one millisecond and 16 * kMs is roughly one 60
// Hz frame.
constexpr int64_t kMs = 1000000;

class CharacterDeviceTest : public BrainTest {
  protected:
    void SetUp() override {
        BrainTest::SetUp();
        // Level 3 lets 'D' lines through, which is needed because the read and write lines checked
        // below are debug lines.
        Utils::loglevel_ = 3;
    }
    // Returns the raw contents, line end included, so the tests can see whether a write dropped
    // the "\n".
    std::string File() const { return root_.ReadFile(kPath); }
    // The tab and quotes must match the logged debug line exactly, or Logged finds nothing.
    std::string WriteLine(const std::string& status) const {
        return "[CharacterDevice][write] \t device: '" + std::string(kPath) + "', status = '" +
               status + "'";
    }
};

TEST_F(CharacterDeviceTest, WritesOnlyWhatDiffersFromTheFirstWord) {
    // The trailing "\n" is not part of the first word, so a target of "1" still counts as equal.
    ASSERT_TRUE(root_.WriteFile(kPath, "1\n"));
    CharacterDevice device(kPath);
    device.SetTargetStatus("1");
    EXPECT_EQ(File(), "1\n");  // equal first word: untouched
    EXPECT_TRUE(Logged(
        'D', "[CharacterDevice][read] \t device: '" + std::string(kPath) + "', status = '1'"));
    EXPECT_FALSE(Logged('D', WriteLine("1")));

    device.SetTargetStatus("0");
    EXPECT_EQ(File(), "0");  // no line end
    EXPECT_TRUE(Logged('D', WriteLine("0")));

    capture_.Clear();
    // After the clear, the single captured line is the read; no write line follows.
    device.SetTargetStatus("");  // no wish: read only
    EXPECT_EQ(File(), "0");
    EXPECT_EQ(device.GetCurrentStatus(), "0");
    EXPECT_TRUE(capture_.Lines().size() == 1u);
}

// Sixteen-millisecond frames never leave a ten-second gap, so the outside "1" survives all 1000
// updates.
TEST_F(CharacterDeviceTest, OutsideChangeIsUndoneOnlyAfterATenSecondGap) {
    ASSERT_TRUE(root_.WriteFile(kPath, "1"));
    CharacterDevice device(kPath);
    device.SetTargetStatus("0");
    ASSERT_EQ(File(), "0");

    ASSERT_TRUE(root_.WriteFile(kPath, "1"));     // someone else
    for (int frame = 0; frame < 1000; ++frame) {  // frames keep coming: the change stays
        platform::clock::Advance(16 * kMs);
        device.Update();
    }
    // 9999 ms is still short of the ten-second gap, so no re-read happens yet.
    platform::clock::Advance(9999 * kMs);
    device.Update();
    EXPECT_EQ(File(), "1");

    // 10000 ms reaches the gap, so Update re-reads "1" and writes the cached "0" back.
    platform::clock::Advance(10000 * kMs);
    device.Update();
    EXPECT_EQ(File(), "0");

    // The outside change is also undone by the next SetTargetStatus, whatever the gap.
    ASSERT_TRUE(root_.WriteFile(kPath, "1"));
    device.SetTargetStatus("0");
    EXPECT_EQ(File(), "0");
}

TEST_F(CharacterDeviceTest, FirstUpdateRereadsOnlyTenSecondsAfterConstruction) {
    ASSERT_TRUE(root_.WriteFile(kPath, "1"));
    {
        CharacterDevice device(kPath);
        device.SetTargetStatus("0");
        ASSERT_TRUE(root_.WriteFile(kPath, "1"));
        // Only 9000 ms have passed since construction, so the first Update does not re-read.
        platform::clock::Advance(9000 * kMs);
        device.Update();
        EXPECT_EQ(File(), "1");
    }
    CharacterDevice device(kPath);
    platform::clock::Advance(10000 * kMs);
    // The empty target primes the cache with "1", so the next call finds nothing to write.
    device.SetTargetStatus("");  // reads "1", target empty
    device.SetTargetStatus("1");
    ASSERT_TRUE(root_.WriteFile(kPath, "0"));
    device.Update();  // 10 s after construction: re-read finds "0", writes "1" back
    EXPECT_EQ(File(), "1");
}

TEST_F(CharacterDeviceTest, MissingFileIsCreatedAndAFailedWriteIsReportedAsAFailure) {
    // Creating a sibling file makes the parameters directory exist while fps_boost_enable itself
    // does not.
    ASSERT_TRUE(root_.WriteFile("/sys/module/kestrel/parameters/perf_ready", "-1"));
    CharacterDevice created(kPath);
    created.SetTargetStatus("0");
    EXPECT_EQ(File(), "0");

    // No file was ever placed under this directory, so the write here fails.
    const std::string unwritable = "/sys/module/none/parameters/fps_boost_enable";
    CharacterDevice device(unwritable);
    device.SetTargetStatus("1");
    const std::string failure =
        "[CharacterDevice][write] \t failed to write device: '" + unwritable + "', status = '1'";
    EXPECT_EQ(CountLines('E', failure), 1u);
    EXPECT_FALSE(
        Logged('D', "[CharacterDevice][write] \t device: '" + unwritable + "', status = '1'"));
    // The cache took the target: frames do not retry until a gap re-reads the empty result.
    platform::clock::Advance(16 * kMs);
    // A frame 16 ms later finds the cache already equal to the target and does not retry.
    device.Update();
    EXPECT_EQ(CountLines('E', failure), 1u);
    platform::clock::Advance(10000 * kMs);
    // After the gap, the re-read returns empty, which differs from "1", so the write is attempted
    // and fails again.
    device.Update();
    EXPECT_EQ(CountLines('E', failure), 2u);
}

}  // namespace
}  // namespace CalibratorLibs
}  // namespace durazozavid
}  // namespace android
