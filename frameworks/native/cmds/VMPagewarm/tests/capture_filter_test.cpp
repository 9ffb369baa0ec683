/*
 * Checks the capture path filters against fixed cases: the filter list, the apk rule for a package
 * and its code path, the rewrite of user 0's emulated storage, and the walk timestamp that orders
 * captured files.
 */
#include <gtest/gtest.h>

#include "capture_filter.h"

namespace {

TEST(CaptureFilter, FilterListApkRuleAndStorageRewrite) {
    struct Case {
        const char* path;
        bool passes;
    };
    const Case filtered[] = {
        {"/data/data/com.a/files/state.bin", true},
        {"/storage/emulated/0/Download/a.bin", true},
        {"/storage/emulated/0/Movies/clip.mp4", false},
        {"/data/data/com.a/cache/http/x", false},
        {"/dev/ashmem", false},
        {"/system/framework/boot.oat", false},
        {"/data/data/com.a/app_log/x", false},
        {"/data/user/debug.txt", false},
    };
    for (const Case& c : filtered) EXPECT_EQ(preload::PassesFilterList(c.path), c.passes) << c.path;

    const std::string code = "/data/app/com.a-1";
    EXPECT_TRUE(preload::PassesApkRule("/data/app/com.a-1/base.apk", "com.a", code));
    EXPECT_TRUE(preload::PassesApkRule("/data/app/x/split_com.a.apk", "com.a", code));
    EXPECT_FALSE(preload::PassesApkRule("/data/app/com.b-1/base.apk", "com.a", code));
    // A file that is not an apk passes, whatever package its path names.
    EXPECT_TRUE(preload::PassesApkRule("/data/app/com.b-1/lib.so", "com.a", code));

    EXPECT_EQ(preload::RewriteEmulatedStorage("/storage/emulated/0/Download/a.bin"),
              "/storage/emulated/legacy/Download/a.bin");
    // Only user 0 is rewritten to legacy; user 10 keeps its path unchanged.
    EXPECT_EQ(preload::RewriteEmulatedStorage("/storage/emulated/10/a.bin"),
              "/storage/emulated/10/a.bin");
}

TEST(CaptureFilter, BaseFilesSortFirstOthersByAccessTime) {
    struct stat st = {};
    st.st_atim.tv_sec = 1712345678;
    st.st_atim.tv_nsec = 987654321;
    EXPECT_EQ(preload::WalkTimeStamp("/data/app/a/base.apk", st), -1);
    EXPECT_EQ(preload::WalkTimeStamp("/data/app/a/oat/arm64/base.vdex", st), -1);
    // Base apk and vdex files get -1 so they sort first. The expected value here keeps the
    // seconds' last seven digits, 2345678, as milliseconds and adds 987 ms from the nanoseconds.
    EXPECT_EQ(preload::WalkTimeStamp("/data/data/a/x.so", st), 2345678LL * 1000 + 987);
}

}  // namespace
