// Usage-record files: appended and read only beneath the configured directory.
#include "usage_records.h"

#include <cutils/properties.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engineer_settings.h"
#include "engineer_tree.h"
#include "log_lines.h"

namespace engineer_test {
namespace {

using namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation;

// kBase is 25 characters long; the length checks below are built on that.
constexpr char kBase[] = "/mnt/vendor/persist/usage";
// 47 characters: above the 40-character floor.
const std::string kRecordFile = std::string(kBase) + "/app_launch_records.txt";

std::vector<uint8_t> Text(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(UsageRecordsTest, AppendsLinesAndReadsThemBack) {
    // Save appends the record with a line break and creates the file with mode 0600.
    EngineerTree tree(Layout::kLegacy);
    UsageRecordStore store = UsageRecordStore::FromSettings();
    EXPECT_TRUE(store.Save(kRecordFile, "first"));
    EXPECT_TRUE(store.Save(kRecordFile, "second"));
    EXPECT_EQ(store.Read(kRecordFile), Text("first\nsecond\n"));
    struct stat st;
    ASSERT_EQ(::stat(tree.Path(kRecordFile).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(UsageRecordsTest, LengthAndEmptyRules) {
    EngineerTree tree(Layout::kLegacy);
    UsageRecordStore store(kBase, kUsageRecordReadCap);
    // 25 characters of base, one slash and 14 letters make exactly 40. A 40-character path is
    // refused while 41 passes, so the floor is exclusive.
    std::string forty = std::string(kBase) + "/" + std::string(40 - 26, 'f');
    ASSERT_EQ(forty.size(), 40u);
    platform::log::LogCapture log;
    EXPECT_FALSE(store.Save(forty, "r"));
    EXPECT_TRUE(log.Contains(ErrorLine("saveVelmoraUsageRecords invalid usage path")));
    EXPECT_TRUE(store.Read(forty).empty());
    EXPECT_TRUE(log.Contains(ErrorLine("readVelmoraUsageRecords invalid usage path")));
    // An empty record is refused even on an acceptable path, with its own error line.
    EXPECT_FALSE(store.Save(forty + "g", ""));
    EXPECT_TRUE(log.Contains(ErrorLine("saveVelmoraUsageRecords invalid usage records")));
    EXPECT_TRUE(store.Save(forty + "g", "r"));
    EXPECT_EQ(store.Read(forty + "g"), Text("r\n"));
    EXPECT_TRUE(store.Read(kRecordFile).empty());  // missing file
}

// Paths that leave the base directory, climb with "..", or pass through a link are refused
// for both appending and reading, and nothing outside the base is touched.
TEST(UsageRecordsTest, ConfinedToBaseDirectory) {
    // The links built here lead outside the base directory: to a directory, to the secret file,
    // and to a target that does not exist.
    EngineerTree tree(Layout::kLegacy);
    UsageRecordStore store(kBase, kUsageRecordReadCap);
    const std::string outside = "/mnt/vendor/persist/engineermode/ENG_RESULT_secret";
    tree.MakeFile(outside, "secret\n");
    ::mkdir(tree.Path(std::string(kBase) + "/sub").c_str(), 0755);
    ASSERT_EQ(::symlink(tree.Path("/mnt/vendor/persist/engineermode").c_str(),
                        tree.Path(std::string(kBase) + "/dirlink").c_str()),
              0);
    ASSERT_EQ(::symlink(tree.Path(outside).c_str(),
                        tree.Path(std::string(kBase) + "/filelink_to_secret").c_str()),
              0);
    ASSERT_EQ(::symlink("missing_target_of_a_dangling_link",
                        tree.Path(std::string(kBase) + "/dangling_link_for_records").c_str()),
              0);

    // Besides the escapes, the list holds a relative path, the base itself with a trailing slash
    // and the existing subdirectory, none of which name a plain file inside the base.
    const std::string refused[] = {
        outside,
        "/mnt/vendor/persist/usage_elsewhere/records_of_apps.txt",
        std::string(kBase) + "/../engineermode/ENG_RESULT_secret",
        std::string(kBase) + "/sub/../../engineermode/ENG_RESULT_secret",
        std::string(kBase) + "/sub/../records_inside_but_climbing.txt",
        std::string(kBase) + "/dirlink/ENG_RESULT_secret",
        std::string(kBase) + "/filelink_to_secret",
        std::string(kBase) + "/dangling_link_for_records",
        "relative/path/that/is/long/enough/records.txt",
        std::string(kBase) + "/",
        std::string(kBase) + "/sub",
    };
    for (const std::string& path : refused) {
        EXPECT_FALSE(store.Save(path, "injected")) << path;
        EXPECT_TRUE(store.Read(path).empty()) << path;
    }
    // The secret is unchanged, and saving through the dangling link did not create its target.
    EXPECT_EQ(tree.root().ReadFile(outside), "secret\n");
    EXPECT_FALSE(tree.Exists(std::string(kBase) + "/missing_target_of_a_dangling_link"));

    // A plain file in a real subdirectory is still accepted, so depth alone does not cause a
    // refusal.
    EXPECT_TRUE(store.Save(std::string(kBase) + "/sub/records_in_a_subdirectory.txt", "ok"));
}

TEST(UsageRecordsTest, BaseDirectoryComesFromSettings) {
    EngineerTree tree(Layout::kLegacy);
    tree.MakeFile("/mnt/vendor/persist/other/keep", "");
    // The property is set before FromSettings reads it, so the default base is refused afterwards
    // and only the new directory is accepted.
    property_set(kPropUsageRecordDir, "/mnt/vendor/persist/other");
    UsageRecordStore store = UsageRecordStore::FromSettings();
    EXPECT_FALSE(store.Save(kRecordFile, "r"));
    EXPECT_TRUE(store.Save("/mnt/vendor/persist/other/app_launch_records.txt", "r"));
}

TEST(UsageRecordsTest, ReadIsCapped) {
    EngineerTree tree(Layout::kLegacy);
    tree.MakeFile(kRecordFile, std::string(100, 'a'));
    // The cap comes from the constructor: a 100-byte file reads back as its first 64 bytes.
    UsageRecordStore store(kBase, 64);
    EXPECT_EQ(store.Read(kRecordFile), std::vector<uint8_t>(64, 'a'));
}

TEST(UsageRecordsTest, FailedAppendIsReported) {
    EngineerTree tree(Layout::kLegacy);
    UsageRecordStore store(kBase, kUsageRecordReadCap);
    tree.MakeFile(kRecordFile, "old\n");
    // A size limit of 7 leaves room for "old\n" plus three bytes; the longer record is cut short,
    // so Save reports failure.
    FileSizeLimit limit(4 + 3);
    EXPECT_FALSE(store.Save(kRecordFile, "longer record"));
}

}  // namespace
}  // namespace engineer_test
