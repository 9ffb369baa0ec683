// The file helpers: success only when every byte was written (and synced where they sync).
#include "file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engineer_tree.h"
#include "log_lines.h"

namespace engineer_test {
namespace {

using namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation;

constexpr char kFile[] = "/mnt/vendor/persist/engineermode/file";

TEST(FileIoTest, ReadGivesCountOrMinusOne) {
    EngineerTree tree(Layout::kLegacy);
    tree.MakeFile(kFile, "abcdef");
    char buf[8] = {};
    EXPECT_EQ(readInterface(kFile, 2, buf, sizeof(buf)), 4);
    EXPECT_STREQ(buf, "cdef");
    EXPECT_EQ(readInterface(kFile, 10, buf, sizeof(buf)), 0);
    platform::log::LogCapture log;
    EXPECT_EQ(readInterface(kFile, -1, buf, sizeof(buf)), -1);
    EXPECT_TRUE(log.Contains(DebugLine("read failed! size:-1")));
    EXPECT_EQ(readInterface("/mnt/vendor/persist/none", 0, buf, sizeof(buf)), -1);
    EXPECT_TRUE(log.Contains(
        DebugLine("open /mnt/vendor/persist/none failed! err:No such file or directory")));
}

TEST(FileIoTest, WriteNeverCreates) {
    EngineerTree tree(Layout::kLegacy);
    EXPECT_EQ(writeInterface(kFile, 0, "x", 1), -1);
    EXPECT_FALSE(tree.Exists(kFile));
    tree.MakeFile(kFile, "abcdef");
    EXPECT_EQ(writeInterface(kFile, 1, "XY", 2), 2);
    EXPECT_EQ(tree.root().ReadFile(kFile), "aXYdef");
}

// A write cut short by the file-size limit, or refused by a full device, is a failure for
// every writing helper, never a partial count.
TEST(FileIoTest, ShortAndFailedWritesAreFailures) {
    EngineerTree tree(Layout::kLegacy);
    tree.MakeFile(kFile, std::string(64, 'a'));
    {
        FileSizeLimit limit(10);
        EXPECT_EQ(writeInterface(kFile, 6, "12345678", 8), -1);
        EXPECT_EQ(writeInterfaceAutoCreate(kFile, 6, "12345678", 8), -1);
    }
    // The bytes below the limit did reach the file: that is why the count must not be trusted.
    EXPECT_EQ(tree.root().ReadFile(kFile).substr(6, 4), "1234");

    const std::string full = "/mnt/vendor/persist/full";
    ASSERT_EQ(::symlink("/dev/full", tree.Path(full).c_str()), 0);
    EXPECT_EQ(writeInterface(full, 0, "x", 1), -1);
    EXPECT_EQ(writeInterfaceAutoCreate(full, 0, "x", 1), -1);
}

TEST(FileIoTest, AutoCreateMakesFileWithModeAndKeepsOtherBytes) {
    EngineerTree tree(Layout::kLegacy);
    EXPECT_EQ(writeInterfaceAutoCreate(kFile, 3, "abc", 3), 3);
    EXPECT_EQ(tree.root().ReadFile(kFile), std::string("\0\0\0abc", 6));
    struct stat st;
    ASSERT_EQ(::stat(tree.Path(kFile).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(writeInterfaceAutoCreate(kFile, 0, "Z", 1, 0600), 1);
    ASSERT_EQ(::stat(tree.Path(kFile).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(tree.root().ReadFile(kFile), std::string("Z\0\0abc", 6));
}

TEST(FileIoTest, AppendReportsTheRecordNotJustTheLineBreak) {
    EngineerTree tree(Layout::kLegacy);
    tree.MakeFile(kFile, "one\n");
    int fd = ::open(tree.Path(kFile).c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(appendLineAndSync(fd, "two", 3), 1);
    ::close(fd);
    EXPECT_EQ(tree.root().ReadFile(kFile), "one\ntwo\n");

    fd = ::open("/dev/full", O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(appendLineAndSync(fd, "two", 3), -1);
    ::close(fd);

    // The record fits below the limit but its line break does not.
    fd = ::open(tree.Path(kFile).c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    {
        FileSizeLimit limit(8 + 5);
        EXPECT_EQ(appendLineAndSync(fd, "three", 5), -1);
    }
    ::close(fd);
}

}  // namespace
}  // namespace engineer_test
