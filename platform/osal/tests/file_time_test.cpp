/*
 * Tests the file and time wrappers against a temporary directory tree and the platform's fake
 * clock.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <dirent.h>
#include <platform/temp_root.h>

#include "osal_testing/clock_step.h"
#include "oxel_osal_file.h"
#include "oxel_osal_time.h"

namespace {

// Lists a folder's entries without . and .., sorted so that comparisons do not depend on readdir
// order. A missing folder gives an empty list.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (struct dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OsalFiles, StreamRoundTrip) {
    platform::TempRoot root;
    std::string path = root.dir() + "/f.txt";
    FILE* out = oxel_osal_fopen(path.c_str(), "w+");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(oxel_osal_fwrite("hello", 1, 5, out), 5u);
    EXPECT_EQ(oxel_osal_fclose(out), 0);
    FILE* in = oxel_osal_fopen(path.c_str(), "r");
    ASSERT_NE(in, nullptr);
    // Zeroed and larger than the five bytes read, so the buffer stays terminated for the string
    // check.
    char buffer[8] = {};
    EXPECT_EQ(oxel_osal_fread(buffer, 1, sizeof(buffer), in), 5u);
    EXPECT_STREQ(buffer, "hello");
    oxel_osal_fclose(in);
    // Opening a file in a missing directory gives null.
    EXPECT_EQ(oxel_osal_fopen((root.dir() + "/missing/f").c_str(), "r"), nullptr);
}

TEST(OsalFiles, RemoveFilesDeletesNamesHoldingTheTextAndFollowsNoLink) {
    platform::TempRoot root;
    std::string folder = root.dir() + "/certs";
    ASSERT_TRUE(root.WriteFile("/data/outside_0x1.crt", "keep"));
    // Three of these names hold the text 0x1: at the start, before a suffix, and in the middle.
    for (const char* name : {"0x1.crt", "0x1.crt_1", "0x2.crt", "a0x1b"}) {
        ASSERT_TRUE(root.WriteFile("/data/certs/" + std::string(name), "x"));
    }
    folder = root.Path("/data/certs");
    std::string outside = root.Path("/data/outside_0x1.crt");
    // The link's own name holds 0x1, and it points at a file outside the folder whose name also
    // holds it.
    ASSERT_EQ(symlink(outside.c_str(), (folder + "/link_0x1").c_str()), 0);

    EXPECT_EQ(oxel_osal_remove_files(folder.c_str(), "0x1"), 0u);
    // Every name holding 0x1 is removed, the link included, while the link's target outside the
    // folder keeps its content.
    EXPECT_EQ(Names(folder), std::vector<std::string>{"0x2.crt"});
    EXPECT_EQ(root.ReadFile("/data/outside_0x1.crt"), "keep");
    // A folder that does not exist gives a nonzero result.
    EXPECT_NE(oxel_osal_remove_files((folder + "/none").c_str(), "0x1"), 0u);
}

TEST(OsalTime, CurrentTimeFollowsTheSteppedWallClock) {
    osal::testing::StartFakeClockAt(1700000000);
    EXPECT_EQ(oxel_osal_get_current_time(), 1700000000u);
    osal::testing::StepClockSeconds(544321);
    // 1700000000 plus 544321 seconds is 1700544321.
    EXPECT_EQ(oxel_osal_get_current_time(), 1700544321u);
    osal::testing::StopFakeClock();
    uint64_t real = static_cast<uint64_t>(time(nullptr));
    uint64_t now = oxel_osal_get_current_time();
    // Back on the real clock, the two reads may fall on either side of a second's boundary, so one
    // second either way is allowed.
    EXPECT_GE(now + 1, real);
    EXPECT_LE(now, real + 1);
}

}  // namespace
