// Start-up: layout choice, adb flag and state properties, motor hall calibration.
#include "startup.h"

#include <cutils/properties.h>
#include <gtest/gtest.h>

#include <cstring>

#include "engineer_settings.h"
#include "engineer_tree.h"
#include "log_lines.h"

namespace engineer_test {
namespace {

using namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation;

// Where each layout keeps the adb flag and the hall calibration (absent: no place).
struct LayoutPlaces {
    Layout layout;
    const char* partition;
    // adbFlag and hall are byte offsets within partition; a hall of -1 means the layout keeps no
    // hall calibration.
    int64_t adbFlag;
    int64_t hall;
};

// The legacy layout keeps the flag in kReserve4. Both integrated layouts use kVurnReserve1, at
// different offsets.
const LayoutPlaces kPlaces[] = {
    {Layout::kLegacy, kReserve4, 0xF00690, -1},
    {Layout::kIntegratedEmmc, kVurnReserve1, 0x41B000, 0x41AC00},
    {Layout::kIntegratedUfs, kVurnReserve1, 0x42D600, 0x434000},
};

void PrintTo(const LayoutPlaces& p, std::ostream* os) {
    *os << LayoutName(p.layout);
}

std::vector<uint8_t> Text(const std::string& s) {
    return {s.begin(), s.end()};
}

// Lays the six values out as 24 raw bytes in host byte order, the form start-up reads from the
// partition.
std::vector<uint8_t> HallBytes(const int32_t (&v)[6]) {
    std::vector<uint8_t> bytes(24);
    memcpy(bytes.data(), v, 24);  // little-endian host
    return bytes;
}

class StartupTest : public ::testing::TestWithParam<LayoutPlaces> {};

TEST_P(StartupTest, ChoosesLayoutFromStorage) {
    EngineerTree tree(GetParam().layout);
    platform::log::LogCapture log;
    StorageLayout layout = RunStartup();
    // emmcStorage is compared only when the layout is integrated; the log line must report both
    // flags as start-up chose them.
    EXPECT_EQ(layout.reserveIntegrate, tree.storage().reserveIntegrate);
    if (layout.reserveIntegrate) {
        EXPECT_EQ(layout.emmcStorage, tree.storage().emmcStorage);
    }
    EXPECT_TRUE(log.Contains(DebugLine(std::string("gIsReserveIntegrate=") +
                                       (layout.reserveIntegrate ? "1" : "0") +
                                       ", gIsEmmcStorage=" + (layout.emmcStorage ? "1" : "0"))));
}

TEST_P(StartupTest, MasterClearFlagIsConsumedOnce) {
    const LayoutPlaces& p = GetParam();
    EngineerTree tree(p.layout);
    tree.Write(p.partition, p.adbFlag, Text("ENABLE_BY_MASTERCLEAR"));
    tree.Write(p.partition, p.adbFlag + 64, {0x5A});  // the next byte must survive
    platform::log::LogCapture log;
    RunStartup();
    EXPECT_EQ(Property(kPropAdbFlag), "1");
    // After it is consumed, the flag's 64 bytes read as zero and the 65th byte still holds 0x5A.
    EXPECT_EQ(tree.Read(p.partition, p.adbFlag, 65), [] {
        std::vector<uint8_t> v(64, 0);
        v.push_back(0x5A);
        return v;
    }());
    EXPECT_TRUE(log.Contains(DebugLine("get engineer adb flag = ENABLE_BY_MASTERCLEAR")));
    EXPECT_TRUE(log.Contains(DebugLine("reset engineer adb flag, ret = 1")));

    // The next start finds an empty flag and leaves the property as it is.
    property_set(kPropAdbFlag, "untouched");
    log.Clear();
    RunStartup();
    EXPECT_EQ(Property(kPropAdbFlag), "untouched");
    // A second start finds a zeroed flag, so no reset line may appear in the log.
    for (const std::string& line : log.Lines()) {
        EXPECT_EQ(line.find("reset engineer adb flag"), std::string::npos) << line;
    }
}

TEST_P(StartupTest, FactoryFlagSetsZeroAndStays) {
    const LayoutPlaces& p = GetParam();
    EngineerTree tree(p.layout);
    // Only the ENABLE_BY_FTM prefix has to match. Trailing bytes still set the property to "0",
    // and unlike the master-clear flag the bytes are left in place.
    tree.Write(p.partition, p.adbFlag, Text("ENABLE_BY_FTM_and_more"));
    RunStartup();
    EXPECT_EQ(Property(kPropAdbFlag), "0");
    EXPECT_EQ(tree.Read(p.partition, p.adbFlag, 22), Text("ENABLE_BY_FTM_and_more"));

    // A flag that matches neither prefix leaves the property as it was.
    tree.Write(p.partition, p.adbFlag, Text("SOMETHING_ELSE________"));
    property_set(kPropAdbFlag, "kept");
    RunStartup();
    EXPECT_EQ(Property(kPropAdbFlag), "kept");
}

TEST_P(StartupTest, HallCalibrationOnlyInIntegratedLayoutsAndNeverAllZeros) {
    const LayoutPlaces& p = GetParam();
    EngineerTree tree(p.layout);
    tree.MakeFile(kMotorHallCalibrationNode, "");
    // -2147483647 - 1 is INT32_MIN without an overflowing literal; the node text must show it as
    // -2147483648.
    const int32_t values[6] = {12, -7, 0, 2147483647, -2147483647 - 1, 5};
    if (p.hall >= 0) {
        tree.Write(p.partition, p.hall, HallBytes(values));
    } else {
        // The legacy layout has no place for it: even bytes at an integrated offset are ignored.
        tree.Write(p.partition, 0x41AC00, HallBytes(values));
    }
    platform::log::LogCapture log;
    RunStartup();
    if (p.hall < 0) {
        EXPECT_EQ(tree.root().ReadFile(kMotorHallCalibrationNode), "");
        return;
    }
    const std::string text = "12,-7,0,2147483647,-2147483648,5";
    EXPECT_EQ(tree.root().ReadFile(kMotorHallCalibrationNode), text);
    EXPECT_TRUE(log.Contains(DebugLine("motor calibration data " + text)));
    // 32 is the length of the comma-separated text "12,-7,0,2147483647,-2147483648,5".
    EXPECT_TRUE(log.Contains(DebugLine("motor calbration data write count = 32")));

    // Six zero values count as invalid data: the node stays empty and start-up logs the rejection.
    const int32_t zeros[6] = {};
    tree.Write(p.partition, p.hall, HallBytes(zeros));
    tree.MakeFile(kMotorHallCalibrationNode, "");
    log.Clear();
    RunStartup();
    EXPECT_EQ(tree.root().ReadFile(kMotorHallCalibrationNode), "");
    EXPECT_TRUE(log.Contains(DebugLine("invalid motor hall cali data")));
}

INSTANTIATE_TEST_SUITE_P(Layouts, StartupTest, ::testing::ValuesIn(kPlaces), [](const auto& info) {
    return std::string(LayoutName(info.param.layout));
});

// Without the driver node, the write returns -1 and start-up does not create the node.
TEST(StartupHallTest, MissingDriverNodeIsNotCreated) {
    EngineerTree tree(Layout::kIntegratedEmmc);
    const int32_t values[6] = {1, 2, 3, 4, 5, 6};
    tree.Write(kVurnReserve1, 0x41AC00, HallBytes(values));
    platform::log::LogCapture log;
    RunStartup();
    EXPECT_FALSE(tree.Exists(kMotorHallCalibrationNode));
    EXPECT_TRUE(log.Contains(DebugLine("motor calbration data write count = -1")));
}

TEST(StartupSecrecyTest, AdbStateFollowsConfigAndIsLeftAloneWhenUnreadable) {
    EngineerTree tree(Layout::kIntegratedEmmc);
    property_set(kPropAdbState, "unchanged");
    platform::log::LogCapture log;
    // With no secrecy file, the read count is -1 and the property is left alone. Once the file
    // exists, the encrypt_adb line decides the property, even when it is not the first line.
    RunStartup();  // no secrecy file
    EXPECT_EQ(Property(kPropAdbState), "unchanged");
    EXPECT_TRUE(log.Contains(DebugLine("Engineer count = -1")));

    tree.MakeFile(kSecrecyConfigFile, "a=1\nencrypt_adb=true\n");
    RunStartup();
    EXPECT_EQ(Property(kPropAdbState), "1");
    tree.MakeFile(kSecrecyConfigFile, "encrypt_adb=false\n");
    RunStartup();
    EXPECT_EQ(Property(kPropAdbState), "0");

    EngineerTree legacy(Layout::kLegacy);
    // In the legacy layout the secrecy text is read from kReserve4 at 0x42A020 instead of a file.
    legacy.Write(kReserve4, 0x42A020, Text("encrypt_adb=true"));
    RunStartup();
    EXPECT_EQ(Property(kPropAdbState), "1");
}

}  // namespace
}  // namespace engineer_test
