// Typed engineering items in the three storage layouts.
#include "data_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "engineer_settings.h"
#include "engineer_tree.h"
#include "engineering_records.h"
#include "log_lines.h"

namespace engineer_test {
namespace {

using namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation;

// What the storage files should hold: the bytes each write put there, over the initial zeros.
class StorageModel {
  public:
    // Copies every storage file as the tree made it, so the model starts from the same bytes:
    // zeros in the sparse partitions and empty radio files.
    explicit StorageModel(const EngineerTree& tree) : tree_(tree) {
        for (const std::string& file : tree.StorageFiles()) files_[file] = tree.Read(file);
    }
    void Apply(const Place& place, const std::vector<uint8_t>& bytes) {
        // at() throws for a path that is not a storage file, so a place outside the model fails
        // the test loudly.
        std::vector<uint8_t>& file = files_.at(place.path);
        size_t end = static_cast<size_t>(place.offset) + bytes.size();
        // A write ending past the file's end grows the model with zeros up to that end, as a real
        // write past the end grows the file.
        if (file.size() < end) file.resize(end, 0);
        std::copy(bytes.begin(), bytes.end(), file.begin() + place.offset);
    }
    // `size` bytes at the place, zeros when the file holds fewer.
    std::vector<uint8_t> Expected(const Place& place, size_t size) const {
        const std::vector<uint8_t>& file = files_.at(place.path);
        // An item reaching past the bytes held reads as all zeros rather than a partial copy,
        // matching the service's short-read rule (two of three stored day bytes read as three
        // zeros).
        if (static_cast<size_t>(place.offset) + size > file.size()) {
            return std::vector<uint8_t>(size, 0);
        }
        return {file.begin() + place.offset, file.begin() + place.offset + size};
    }
    void ExpectMatchesStorage() const {
        // Compares whole files, so any byte changed outside the applied writes, and any growth or
        // shrinking, is reported.
        for (const auto& [path, bytes] : files_) {
            EXPECT_TRUE(tree_.Read(path) == bytes) << path << " differs from the writes made";
        }
    }
    bool Holds(const std::string& path) const { return files_.count(path) != 0; }

  private:
    // Held by reference, so the tree must outlive the model.
    const EngineerTree& tree_;
    std::map<std::string, std::vector<uint8_t>> files_;
};

std::vector<uint8_t> Pattern(size_t length, int seed) {
    std::vector<uint8_t> bytes(length);
    // Values run from 1 to 255 and are never zero, so written bytes stand out from untouched
    // sparse zeros; seed 1 gives (29 + j) % 255 + 1 = 30, 31, 32, and so on.
    for (size_t j = 0; j < length; ++j) bytes[j] = static_cast<uint8_t>((seed * 29 + j) % 255 + 1);
    return bytes;
}

class LayoutTest : public ::testing::TestWithParam<Layout> {};

// Every writable item gets a pattern of its own; every readable item then reads back what the
// writes left at its place, and no byte outside the written places changed (where two items of
// the table overlap, the later write wins in the model as on storage).
TEST_P(LayoutTest, EveryWrittenItemReadsBackAndNothingElseChanges) {
    EngineerTree tree(GetParam());
    StorageLayout layout = tree.storage();
    StorageModel model(tree);
    std::map<std::string, int64_t> sizes;
    // Remembers the by-name partition sizes to prove later that no write grew them; the radio
    // files start empty and are expected to grow.
    for (const std::string& file : tree.StorageFiles()) {
        if (file.find("/by-name/") != std::string::npos) sizes[file] = tree.Size(file);
    }

    int seed = 1;
    for (const ItemPlacement* item = ItemTableBegin(); item != ItemTableEnd(); ++item, ++seed) {
        // Items with writeId 0 cannot be written; the loop increment still advances the seed, so
        // every item keeps the same pattern whatever is skipped.
        if (item->writeId == 0) continue;
        // Item 1000058 is written with 64 bytes instead of its maxWriteLength; the save cases
        // below show that 65 bytes are refused.
        uint32_t length = item->writeId == 1000058 ? 64 : item->maxWriteLength;
        std::vector<uint8_t> data = Pattern(length, seed);
        Place place = PlaceOf(*item, layout);
        bool saved = SaveEngineerItem(layout, item->writeId, data, length);
        // A save must succeed exactly when the table gives the item a place in this layout, and
        // only successful saves enter the model.
        EXPECT_EQ(saved, place.exists()) << item->writeId;
        if (saved) model.Apply(place, data);
    }
    ASSERT_TRUE(SetWriteProtectState(layout, true));
    // snprintf needs a ninth byte for its terminator; only the first 8 bytes, the marker's decimal
    // text, go into the model.
    char marker[9];
    snprintf(marker, sizeof(marker), "%d", kWriteProtectMarker);
    model.Apply(WriteProtectMarkerPlace(layout), std::vector<uint8_t>(marker, marker + 8));
    // seed++ takes the value the table loop ended with, giving the battery window a pattern no
    // item used.
    std::vector<uint8_t> battery = Pattern(1023, seed++);
    ASSERT_EQ(SetBatteryConfig(layout, 0, 1023, battery), 1023);
    model.Apply(BatteryConfigWindowPlace(layout), battery);
    // In the integrated layouts the config is saved to its own file outside StorageFiles, so only
    // the legacy save lands in a modelled partition.
    if (!layout.reserveIntegrate) {
        std::string config(2048, 'k');
        ASSERT_TRUE(SaveSecrecyConfig(layout, config));
        model.Apply(SecrecyConfigPlace(layout), std::vector<uint8_t>(config.begin(), config.end()));
    }

    model.ExpectMatchesStorage();
    // Unchanged sizes show that every place lies inside its sparse partition.
    for (const auto& [file, size] : sizes) EXPECT_EQ(tree.Size(file), size) << file;

    for (const ItemPlacement* item = ItemTableBegin(); item != ItemTableEnd(); ++item) {
        // Only items read from reserved storage can be predicted by the model; other sources such
        // as proc texts are skipped.
        if (item->readId == 0 || item->source != ItemSource::kReserved) continue;
        Place place = PlaceOf(*item, layout);
        // An item with no place in this layout is expected to read as zeros of its full size.
        std::vector<uint8_t> expected = place.exists() ? model.Expected(place, item->size)
                                                       : std::vector<uint8_t>(item->size, 0);
        EXPECT_EQ(ReadEngineerItem(layout, item->readId), expected) << item->reader;
    }
    EXPECT_TRUE(GetWriteProtectState(layout));
    EXPECT_EQ(GetBatteryConfig(layout, 0, 1023), battery);
}

// Places named by the table for one item in each layout, checked on the bytes of the files.
TEST_P(LayoutTest, ItemsLandAtTheirOffsets) {
    EngineerTree tree(GetParam());
    StorageLayout layout = tree.storage();
    std::vector<uint8_t> imsi = Pattern(15, 3);
    ASSERT_TRUE(SaveEngineerItem(layout, 1000036, imsi, 15));
    std::vector<uint8_t> colour = Pattern(8, 4);
    ASSERT_TRUE(SaveEngineerItem(layout, 100006, colour, 8));
    // The legacy layout keeps both items in by-name partitions; both integrated layouts move item
    // 1000036 into its radio file and differ only in the offset of item 100006 in vurnreserve1,
    // 0x41A600 on eMMC and 0x42D200 on UFS.
    switch (GetParam()) {
        case Layout::kLegacy:
            EXPECT_EQ(tree.Read(kReserveExp1, 0x602, 15), imsi);
            EXPECT_EQ(tree.Read(kReserve4, 0xF00610, 8), colour);
            break;
        case Layout::kIntegratedEmmc:
            EXPECT_EQ(tree.Read(std::string(kRadioDir) + "exp_operator_devicelock_imsi.config"),
                      imsi);
            EXPECT_EQ(tree.Read(kVurnReserve1, 0x41A600, 8), colour);
            break;
        case Layout::kIntegratedUfs:
            EXPECT_EQ(tree.Read(std::string(kRadioDir) + "exp_operator_devicelock_imsi.config"),
                      imsi);
            EXPECT_EQ(tree.Read(kVurnReserve1, 0x42D200, 8), colour);
            break;
    }
}

// The name generator gives the tests the suffixes "legacy", "emmc" and "ufs".
INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest,
                         ::testing::Values(Layout::kLegacy, Layout::kIntegratedEmmc,
                                           Layout::kIntegratedUfs),
                         [](const auto& info) { return std::string(LayoutName(info.param)); });

struct SaveCase {
    const char* name;
    Layout layout;
    uint32_t typeId;
    size_t dataSize;
    uint32_t length;
    bool saved;
    std::string logLine;     // a line the call must log ("" for none checked)
    std::string absentLine;  // a line the call must not log
};

// Lets gtest print a failing case by its name instead of a raw byte dump of the struct.
void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << c.name;
}

class SaveRuleTest : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveRuleTest, Decides) {
    const SaveCase& c = GetParam();
    EngineerTree tree(c.layout);
    platform::log::LogCapture log;
    // The data vector always holds dataSize bytes while the length is passed separately, so a case
    // can make the two disagree.
    EXPECT_EQ(SaveEngineerItem(tree.storage(), c.typeId, Pattern(c.dataSize, 9), c.length),
              c.saved);
    // An empty logLine or absentLine means that side of the log is not checked.
    if (!c.logLine.empty()) {
        EXPECT_TRUE(log.Contains(c.logLine)) << c.logLine;
    }
    if (!c.absentLine.empty()) {
        EXPECT_FALSE(log.Contains(c.absentLine)) << c.absentLine;
    }
}

const std::string kSizeError = ErrorLine("data size error");

// The cases separate the checks: 8 bytes with length 7 fail the general size check, while 7 bytes
// with length 7 pass it (no size error logged) and are refused by the item's own rule. Item
// 1000055 accepts anything from 1 to 4096 bytes. An unknown ID, or a read ID used as a write ID,
// fails without a checked line. Item 1000058 is limited to 64 bytes in every layout and has no
// place in the legacy one. Some legacy items log "do nothing" and report failure.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveRuleTest,
    ::testing::Values(
        SaveCase{"EmptyData", Layout::kLegacy, 100006, 0, 0, false,
                 ErrorLine("invalid engineerData"), ""},
        SaveCase{"LengthBelowVector", Layout::kLegacy, 100006, 8, 7, false, kSizeError, ""},
        SaveCase{"LengthBreaksItemRule", Layout::kLegacy, 100006, 7, 7, false,
                 DebugLine("saveEngineerData type = 100006, length = 7, size = 7"), kSizeError},
        SaveCase{"AboveLimit", Layout::kIntegratedEmmc, 1000055, 4097, 4097, false, kSizeError, ""},
        SaveCase{"WriteOnlyOneByte", Layout::kIntegratedEmmc, 1000055, 1, 1, true, "", ""},
        SaveCase{"WriteOnlyFullLength", Layout::kLegacy, 1000055, 4096, 4096, true, "", ""},
        SaveCase{"UnknownId", Layout::kLegacy, 4242, 1, 1, false, "", ""},
        SaveCase{"ReadIdIsNotWriteId", Layout::kLegacy, 100005, 8, 8, false, "", ""},
        SaveCase{"SerialTooLongIntegrated", Layout::kIntegratedUfs, 1000058, 65, 65, false,
                 ErrorLine("invalid serial no"), ""},
        SaveCase{"SerialTooLongLegacy", Layout::kLegacy, 1000058, 65, 65, false,
                 ErrorLine("invalid serial no"), ""},
        SaveCase{"SerialLegacyNoPlace", Layout::kLegacy, 1000058, 64, 64, false, "", ""},
        SaveCase{"DownloadFlagLegacy", Layout::kLegacy, 1000056, 512, 512, false, "",
                 DebugLine("do nothing")},
        SaveCase{"HallCalibrationLegacy", Layout::kLegacy, 1000030, 24, 24, false,
                 DebugLine("do nothing"), ""},
        SaveCase{"Item1000052Legacy", Layout::kLegacy, 1000052, 16, 16, false,
                 DebugLine("do nothing"), ""},
        SaveCase{"HallCalibrationShort", Layout::kIntegratedEmmc, 1000030, 23, 23, false, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataStoreTest, SerialPortStateTakesEighteenBytesButReadsSixteen) {
    EngineerTree tree(Layout::kIntegratedEmmc);
    std::vector<uint8_t> data = Pattern(18, 5);
    // Item 100003 stores 18 bytes at 0x419400, while read ID 100002 returns only the first 16 of
    // them.
    ASSERT_TRUE(SaveEngineerItem(tree.storage(), 100003, data, 18));
    EXPECT_EQ(ReadEngineerItem(tree.storage(), 100002),
              std::vector<uint8_t>(data.begin(), data.begin() + 16));
    EXPECT_EQ(tree.Read(kVurnReserve1, 0x419400, 18), data);
}

TEST(DataStoreTest, RadioFilesAreNeverCreated) {
    EngineerTree tree(Layout::kIntegratedEmmc);
    std::string file = std::string(kRadioDir) + "exp_region_netlock.config";
    // Removing the radio file makes the save fail, and the file is not recreated, so the service
    // opens it without creating it.
    ASSERT_EQ(::unlink(tree.Path(file).c_str()), 0);
    EXPECT_FALSE(SaveEngineerItem(tree.storage(), 1000011, {1}, 1));
    EXPECT_FALSE(tree.Exists(file));
}

TEST(DataStoreTest, ShortOrMissingReservedItemReadsAsZeros) {
    EngineerTree tree(Layout::kIntegratedEmmc);
    // Two of the three stored days: a short read gives three zeros.
    tree.Write(std::string(kRadioDir) + "exp_operator_devicelock_days.config", 0, {'1', '2'});
    EXPECT_EQ(ReadEngineerItem(tree.storage(), 1000037), std::vector<uint8_t>(3, 0));
    tree.Write(std::string(kRadioDir) + "exp_operator_devicelock_days.config", 0, {'1', '2', '3'});
    EXPECT_EQ(ReadEngineerItem(tree.storage(), 1000037), (std::vector<uint8_t>{'1', '2', '3'}));

    EngineerTree legacy(Layout::kLegacy);
    platform::log::LogCapture log;
    // Even with count=0 logged, the 512-byte item still comes back as zeros.
    EXPECT_EQ(ReadEngineerItem(legacy.storage(), 1000057), std::vector<uint8_t>(512, 0));
    EXPECT_TRUE(log.Contains(DebugLine("readDownloadFlag count=0")));
    // Without reserve_exp1 the open fails; count=-1 is logged and the item reads as 15 zeros.
    ASSERT_EQ(::unlink(legacy.Path(kReserveExp1).c_str()), 0);
    EXPECT_EQ(ReadEngineerItem(legacy.storage(), 1000035), std::vector<uint8_t>(15, 0));
    EXPECT_TRUE(log.Contains(DebugLine("readDeviceLockImsi count=-1")));
}

TEST(DataStoreTest, ProcTextsGiveExactlyWhatWasRead) {
    EngineerTree tree(Layout::kLegacy);
    // Proc texts come back byte for byte: "8GB\n" keeps its newline, an empty file and a missing
    // file both give empty vectors, and 300 bytes are cut to 256.
    tree.MakeFile("/proc/vurnVersion/ramSize", "8GB\n");
    tree.MakeFile("/proc/vurnVersion/prjVersion", "");
    tree.MakeFile("/proc/vurnVersion/pcbVersion", std::string(300, 'p'));
    platform::log::LogCapture log;
    EXPECT_EQ(ReadEngineerItem(tree.storage(), 1000049),
              (std::vector<uint8_t>{'8', 'G', 'B', '\n'}));
    EXPECT_TRUE(log.Contains(DebugLine("readRamSize count=4")));
    EXPECT_TRUE(ReadEngineerItem(tree.storage(), 1000047).empty());
    EXPECT_TRUE(ReadEngineerItem(tree.storage(), 1000048).empty());  // no such file
    EXPECT_EQ(ReadEngineerItem(tree.storage(), 1000051), std::vector<uint8_t>(256, 'p'));
}

TEST(DataStoreTest, UnknownReadIdGivesEmpty) {
    EngineerTree tree(Layout::kLegacy);
    // A write ID, or 0, is not a read ID, and either gives an empty result.
    EXPECT_TRUE(ReadEngineerItem(tree.storage(), 1000053).empty());  // a write ID
    EXPECT_TRUE(ReadEngineerItem(tree.storage(), 0).empty());
}

// A write that stops short must not count as a save.
TEST(DataStoreTest, ShortWriteIsNotASave) {
    EngineerTree tree(Layout::kLegacy);
    std::vector<uint8_t> data = Pattern(15, 6);
    {
        // The limit lies 5 bytes past the item's offset 0x602, so the 15-byte write stops after 5
        // bytes; the limit is lifted when the block ends.
        FileSizeLimit limit(0x602 + 5);
        EXPECT_FALSE(SaveEngineerItem(tree.storage(), 1000036, data, 15));
    }
    // The partition keeps its 4096 bytes, so the short write neither grew nor truncated it.
    EXPECT_EQ(tree.Size(kReserveExp1), 4096);
}

}  // namespace
}  // namespace engineer_test
