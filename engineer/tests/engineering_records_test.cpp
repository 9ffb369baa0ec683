// Write-protect marker, battery window, product-line results, camera files, secrecy config.
#include "engineering_records.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engineer_settings.h"
#include "engineer_tree.h"
#include "log_lines.h"

namespace engineer_test {
namespace {

using namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation;

std::vector<uint8_t> Bytes(size_t n, uint8_t first) {
    std::vector<uint8_t> v(n);
    // Bytes count up from `first`, wrapping past 255 back to 0.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
    return v;
}

mode_t ModeOf(const std::string& path) {
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // Masks off the file type and keeps only the permission bits; a failed stat counts as a test
    // failure.
    return st.st_mode & 07777;
}

TEST(WriteProtectTest, MarkerRoundTripsAndOtherContentIsOff) {
    EngineerTree tree(Layout::kIntegratedUfs);
    StorageLayout layout = tree.storage();
    EXPECT_FALSE(GetWriteProtectState(layout));  // 8 zero bytes
    ASSERT_TRUE(SetWriteProtectState(layout, true));
    EXPECT_TRUE(GetWriteProtectState(layout));
    // The marker is stored as its decimal text, and the test compares it with 8 bytes read at
    // 0x42D000, so it expects that text to be exactly 8 characters long.
    std::string text = std::to_string(kWriteProtectMarker);
    EXPECT_EQ(tree.Read(kVurnReserve1, 0x42D000, 8),
              std::vector<uint8_t>(text.begin(), text.end()));
    ASSERT_TRUE(SetWriteProtectState(layout, false));
    EXPECT_FALSE(GetWriteProtectState(layout));
    // Switching off writes 8 zero bytes over the marker.
    EXPECT_EQ(tree.Read(kVurnReserve1, 0x42D000, 8), std::vector<uint8_t>(8, 0));
    tree.Write(kVurnReserve1, 0x42D000, {'1', '2', '3', '4', '5', '6', '7', '8'});
    // Any 8 bytes other than the marker's text read as off.
    EXPECT_FALSE(GetWriteProtectState(layout));
}

TEST(WriteProtectTest, FailedWriteIsReported) {
    EngineerTree tree(Layout::kLegacy);
    ASSERT_EQ(::unlink(tree.Path(kReserve4).c_str()), 0);
    EXPECT_FALSE(SetWriteProtectState(tree.storage(), true));
    // With reserve4 removed the set fails and the partition file is not created again.
    EXPECT_FALSE(tree.Exists(kReserve4));
    EXPECT_FALSE(GetWriteProtectState(tree.storage()));
}

TEST(BatteryConfigTest, WindowBounds) {
    EngineerTree tree(Layout::kIntegratedEmmc);
    StorageLayout layout = tree.storage();
    // On eMMC the battery window starts at 0x41B800; the bytes go in at window offset 1000.
    tree.Write(kVurnReserve1, 0x41B800 + 1000, Bytes(23, 1));
    EXPECT_EQ(GetBatteryConfig(layout, 1000, 23), Bytes(23, 1));
    platform::log::LogCapture log;
    // offset + length may be at most 1023: 1000 + 23 = 1023 is accepted while 1000 + 24 = 1024 is
    // refused, the same bound that accepts (1019, 4) and refuses (1020, 4) below.
    EXPECT_TRUE(GetBatteryConfig(layout, 1000, 24).empty());
    EXPECT_TRUE(log.Contains(DebugLine("getBadBatteryConfig invalid parameter")));
    EXPECT_TRUE(GetBatteryConfig(layout, 0, 0).empty());
    // In 32 bits 0xFFFFFFFF + 2 would wrap to 1, yet the call is still refused.
    EXPECT_TRUE(GetBatteryConfig(layout, 0xFFFFFFFFu, 2).empty());  // no wrap-around

    // With 5 data bytes and length 4 only 4 are written and the count 4 is returned; data shorter
    // than the length gives 0.
    EXPECT_EQ(SetBatteryConfig(layout, 0, 4, Bytes(5, 10)), 4);
    EXPECT_EQ(tree.Read(kVurnReserve1, 0x41B800, 5), (std::vector<uint8_t>{10, 11, 12, 13, 0}));
    EXPECT_EQ(SetBatteryConfig(layout, 0, 4, Bytes(3, 10)), 0);
    EXPECT_EQ(SetBatteryConfig(layout, 1020, 4, Bytes(4, 10)), 0);
    EXPECT_EQ(SetBatteryConfig(layout, 0xFFFFFFFFu, 2, Bytes(2, 10)), 0);
    EXPECT_EQ(SetBatteryConfig(layout, 1019, 4, Bytes(4, 20)), 4);
    EXPECT_EQ(tree.Read(kVurnReserve1, 0x41B800 + 1019, 5),
              (std::vector<uint8_t>{20, 21, 22, 23, 0}));
}

TEST(BatteryConfigTest, ShortWriteGivesMinusOne) {
    EngineerTree tree(Layout::kLegacy);
    // The legacy window starts at 0xF00800, so the limit stops the 4-byte write after 2 bytes and
    // the result is -1.
    FileSizeLimit limit(0xF00800 + 2);
    EXPECT_EQ(SetBatteryConfig(tree.storage(), 0, 4, Bytes(4, 1)), -1);
}

TEST(ProductLineTest, FreshDeviceGetsZeroFileThenResultsPersist) {
    EngineerTree tree(Layout::kLegacy);
    EXPECT_FALSE(tree.Exists(kProductLineResultFile));
    // The first read creates the missing file as 128 zero bytes, and the file stays on disk.
    EXPECT_EQ(GetProductLineTestResult(), std::vector<uint8_t>(128, 0));
    EXPECT_EQ(tree.Read(kProductLineResultFile), std::vector<uint8_t>(128, 0));

    // Values are stored as bytes: 255 and -1 both become 0xFF, 0x107 - 0x100 stores 7, and index
    // 128 and value 256 are refused.
    EXPECT_TRUE(SetProductLineTestResult(127, 255));
    EXPECT_TRUE(SetProductLineTestResult(0, -1));
    EXPECT_TRUE(SetProductLineTestResult(5, 0x107 - 0x100));
    EXPECT_FALSE(SetProductLineTestResult(128, 1));
    EXPECT_FALSE(SetProductLineTestResult(0, 256));
    std::vector<uint8_t> expected(128, 0);
    expected[0] = 0xFF;
    expected[5] = 7;
    expected[127] = 255;
    EXPECT_EQ(GetProductLineTestResult(), expected);

    EXPECT_TRUE(ResetProductLineTestResult());
    EXPECT_EQ(GetProductLineTestResult(), std::vector<uint8_t>(128, 0));
}

TEST(ProductLineTest, ShortFileReadsAsZerosAndIsCompletedOnSet) {
    EngineerTree tree(Layout::kLegacy);
    tree.Write(kProductLineResultFile, 0, {9, 9, 9});
    // A 3-byte file reads as all zeros rather than a partial result; the set then fills the file
    // to 128 bytes and keeps the three 9s.
    EXPECT_EQ(GetProductLineTestResult(), std::vector<uint8_t>(128, 0));
    EXPECT_TRUE(SetProductLineTestResult(3, 4));
    std::vector<uint8_t> expected(128, 0);
    expected[0] = expected[1] = expected[2] = 9;
    expected[3] = 4;
    EXPECT_EQ(GetProductLineTestResult(), expected);
}

TEST(ProductLineTest, FailedWriteIsNoSuccess) {
    EngineerTree tree(Layout::kLegacy);
    // Writes to /dev/full always fail with ENOSPC, so the reset and the set both report failure
    // through the symlink.
    ASSERT_EQ(::symlink("/dev/full", tree.Path(kProductLineResultFile).c_str()), 0);
    EXPECT_FALSE(ResetProductLineTestResult());
    EXPECT_FALSE(SetProductLineTestResult(1, 1));
}

TEST(CameraParamsTest, NamesAndWrites) {
    EngineerTree tree(Layout::kLegacy);
    const std::string dir = std::string(kCameraParamDir) + "/";
    platform::log::LogCapture log;

    // data[0..length) is written at file offset 2 with delete first: bytes 1 to 4 land at
    // positions 2 to 5 over a zero gap, in a file made with mode 0664.
    EXPECT_EQ(SaveCameraPersistParams("calib.bin", Bytes(6, 1), 2, 4, true), 4);
    EXPECT_EQ(tree.Read(dir + "calib.bin"), (std::vector<uint8_t>{0, 0, 1, 2, 3, 4}));
    EXPECT_EQ(ModeOf(tree.Path(dir + "calib.bin")), 0664u);
    // Without deleting first the old bytes stay around the new ones.
    EXPECT_EQ(SaveCameraPersistParams("calib.bin", {7}, 0, 1, false), 1);
    EXPECT_EQ(tree.Read(dir + "calib.bin"), (std::vector<uint8_t>{7, 0, 1, 2, 3, 4}));
    // Deleting first leaves a file holding only the new byte.
    EXPECT_EQ(SaveCameraPersistParams("calib.bin", {8}, 0, 1, true), 1);
    EXPECT_EQ(tree.Read(dir + "calib.bin"), (std::vector<uint8_t>{8}));

    // A length above the data size is refused before any file is made, and the log shows the sizes
    // as "2:3".
    EXPECT_EQ(SaveCameraPersistParams("small", Bytes(2, 1), 0, 3, false), -1);
    EXPECT_TRUE(log.Contains(ErrorLine("invalid size, 2:3")));
    EXPECT_FALSE(tree.Exists(dir + "small"));

    // 228 name characters plus the directory prefix give the 255-character path the message below
    // speaks of; 229 are refused.
    std::string longest(228, 'n');
    EXPECT_EQ(SaveCameraPersistParams(longest, {1}, 0, 1, false), 1)
        << "a path of exactly 255 characters is accepted";
    EXPECT_EQ(SaveCameraPersistParams(std::string(229, 'n'), {1}, 0, 1, false), -1);
    EXPECT_TRUE(log.Contains(ErrorLine("invalid path")));
    // Names with a ".." path component are refused, while "..x" is an ordinary name and is saved.
    for (const char* name : {"..", "../x", "a/../../x", "a/.."}) {
        EXPECT_EQ(SaveCameraPersistParams(name, {1}, 0, 1, false), -1) << name;
    }
    EXPECT_FALSE(tree.Exists("/mnt/vendor/persist/x"));
    EXPECT_EQ(SaveCameraPersistParams("..x", {1}, 0, 1, false), 1);
}

TEST(CameraParamsTest, FailedDeleteStops) {
    EngineerTree tree(Layout::kLegacy);
    std::string dir = std::string(kCameraParamDir) + "/full";
    tree.MakeFile(dir + "/inside", "x");  // a non-empty directory cannot be removed
    platform::log::LogCapture log;
    // A failed delete returns -1 before any write, and the directory's contents survive.
    EXPECT_EQ(SaveCameraPersistParams("full", {1}, 0, 1, true), -1);
    EXPECT_TRUE(tree.Exists(dir + "/inside"));
}

TEST(SecrecyConfigTest, IntegratedFileIsPrivateAndPublishesAdbState) {
    EngineerTree tree(Layout::kIntegratedEmmc);
    StorageLayout layout = tree.storage();
    ASSERT_TRUE(SaveSecrecyConfig(layout, "rc4_key=abc\nencrypt_adb=true\n"));
    // Saving publishes encrypt_adb as "1" in kPropAdbState, and the file is created with mode
    // 0660.
    EXPECT_EQ(Property(kPropAdbState), "1");
    EXPECT_EQ(ModeOf(tree.Path(kSecrecyConfigFile)), 0660u);
    std::vector<uint8_t> loaded = LoadSecrecyConfig(layout);
    // Loading always gives a 2048-byte record: the saved text followed by zero padding.
    ASSERT_EQ(loaded.size(), 2048u);
    std::string text = "rc4_key=abc\nencrypt_adb=true\n";
    EXPECT_TRUE(std::equal(text.begin(), text.end(), loaded.begin()));
    EXPECT_TRUE(
        std::all_of(loaded.begin() + text.size(), loaded.end(), [](uint8_t b) { return b == 0; }));

    // An existing world-readable file is narrowed on the next save.
    ASSERT_EQ(::chmod(tree.Path(kSecrecyConfigFile).c_str(), 0664), 0);
    // "encrypt_adb=false" without a line break still switches the property to "0".
    ASSERT_TRUE(SaveSecrecyConfig(layout, "encrypt_adb=false"));
    EXPECT_EQ(ModeOf(tree.Path(kSecrecyConfigFile)), 0660u);
    EXPECT_EQ(Property(kPropAdbState), "0");
}

TEST(SecrecyConfigTest, LegacyRecordSizesAndFailures) {
    EngineerTree tree(Layout::kLegacy);
    StorageLayout layout = tree.storage();
    std::string full(2048, 'c');
    ASSERT_TRUE(SaveSecrecyConfig(layout, full));
    // In the legacy layout the record sits at 0x42A020 in reserve4: a full 2048 bytes are stored
    // and the byte after them stays 0, while 2049 bytes are refused.
    EXPECT_EQ(tree.Read(kReserve4, 0x42A020, 2049), [&] {
        std::vector<uint8_t> v(full.begin(), full.end());
        v.push_back(0);
        return v;
    }());
    platform::log::LogCapture log;
    EXPECT_FALSE(SaveSecrecyConfig(layout, full + "c"));
    EXPECT_TRUE(log.Contains(ErrorLine("saveSecrecyConfig invalid config size")));

    // The property follows the record even when the write fails.
    {
        // The limit lies 100 bytes into the record, so the write comes back short and the save
        // fails.
        FileSizeLimit limit(0x42A020 + 100);
        EXPECT_FALSE(SaveSecrecyConfig(layout, "encrypt_adb=true"));
    }
    EXPECT_EQ(Property(kPropAdbState), "1");

    ASSERT_EQ(::unlink(tree.Path(kReserve4).c_str()), 0);
    // With reserve4 removed, loading logs count -1 and still returns 2048 zeros.
    EXPECT_EQ(LoadSecrecyConfig(layout), std::vector<uint8_t>(2048, 0));
    EXPECT_TRUE(log.Contains(DebugLine("loadSecrecyConfig count = -1")));
}

}  // namespace
}  // namespace engineer_test
