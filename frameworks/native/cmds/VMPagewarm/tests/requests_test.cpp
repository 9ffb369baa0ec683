// The request handlers: repeat rules, switches and refused input.
#include <sys/inotify.h>
#include <unistd.h>

#include <platform/fs.h>

#include "media_study.h"
#include "request_fixture.h"

namespace preload_test {
namespace {

class Requests : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        // Each test gets a code folder for com.a under the root.
        platform::MakeDirs(root_.Path("/data/app/com.a-1"));
    }
};

TEST_F(Requests, RepeatedPlaybackIsRefusedAndBlocksCapture) {
    // Expected codes: a second -1 start for com.a is -3, and a pid start for com.b is -3 until
    // com.b has had its own -1 start.
    EXPECT_EQ(IopStart("-1", "com.a", "/data/app/com.a-1"), 0);
    EXPECT_EQ(IopStart("-1", "com.a", "/data/app/com.a-1"), -3);
    EXPECT_EQ(IopStart("77", "com.b", "/data/app/com.b-1"), -3);
    EXPECT_EQ(IopStart("-1", "com.b", "/data/app/com.b-1"), 0);
    EXPECT_EQ(IopStart("77", "com.b", "/data/app/com.b-1"), 0);
    EXPECT_EQ(IopStart("-1", "com.a", "/data/app/com.a-1"), 0);
    WaitForWork();
    // After the work ends, the recent list holds only com.a.
    EXPECT_STREQ(recent_list[0], "com.a");
    EXPECT_EQ(recent_list_cnt, 1);
}

TEST_F(Requests, SwitchesAndTokenCounts) {
    // With enable_prefetch at 0, pids -1 and 5 get -2 while pid 0 still gets 0.
    SetProperty("enable_prefetch", "0");
    EXPECT_EQ(IopStart("-1", "com.a", "/data/app/com.a-1"), -2);
    EXPECT_EQ(IopStart("5", "com.a", "/data/app/com.a-1"), -2);
    EXPECT_EQ(IopStart("0", "com.a", "/data/app/com.a-1"), 0);
    std::string word = "com.a";
    char* one = word.data();
    // A start needs four tokens and a record one; other counts give -1.
    EXPECT_EQ(preload::iop_perflock_ioprefetch_start(&one, 1), -1);
    EXPECT_EQ(preload::iop_perflock_ioprefetch_record(&one, 2), -1);
}

TEST_F(Requests, RepeatedRecordIsRefused) {
    EXPECT_EQ(IopRecord("com.a"), 0);
    EXPECT_EQ(IopRecord("com.a"), -3);
    EXPECT_EQ(IopRecord("com.b"), 0);
    EXPECT_EQ(IopRecord("com.a"), 0);
}

TEST_F(Requests, UnsafeNamesAndCodePathsReachNoPath) {
    // Started so that WatchCount can show below that no watch was added.
    preload::inotify_listen_thread_init();
    // Everything below the root that is not a package's own folder is watched here.
    std::string secret = root_.Path("/data/secret");
    WriteColdFile(secret + "/keys.bin", 2);
    WriteColdFile(root_.Path("/data/media/0/Android/data/x/in.bin"), 1);
    // Non-blocking, so the final read gives -1 when no open or access event arrived.
    int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    for (const std::string& dir : {root_.dir(), root_.Path("/data"), secret}) {
        ASSERT_GE(inotify_add_watch(watcher, dir.c_str(), IN_OPEN | IN_ACCESS), 0) << dir;
    }
    // A link inside /data/app that leads to the secret folder.
    ASSERT_EQ(symlink(secret.c_str(), root_.Path("/data/app/evil").c_str()), 0);

    struct Case {
        const char* pkg;
        const char* code;
    };
    const Case cases[] = {
        {"../x", "/data/app/com.a-1"},
        {"a:/../..", "/data/app/com.a-1"},
        {"com.a", "/"},
        {"com.a", "/data/app/../../data/secret"},
        {"com.a", "/data/app/evil"},
    };
    for (const Case& c : cases) {
        // Every case is tried with a pid and media "true"; the -1 start is repeated only for bad
        // package names.
        EXPECT_EQ(IopStart("99", c.pkg, c.code, "true"), -1) << c.pkg << " " << c.code;
        if (c.pkg != std::string("com.a")) {
            EXPECT_EQ(IopStart("-1", c.pkg, c.code), -1);
        }
        WaitForWork();
    }
    EXPECT_EQ(IopRecord("../x"), -1);
    EXPECT_EQ(IopRecord("a:/../.."), -1);
    // Nothing was watched and no file was counted.
    EXPECT_EQ(preload::WatchCount(), 0);
    EXPECT_EQ(total_files[0], 0);

    char events[4096];
    ssize_t n = read(watcher, events, sizeof(events));
    EXPECT_EQ(n, -1) << "something outside the package folders was opened";
    close(watcher);
}

}  // namespace
}  // namespace preload_test
