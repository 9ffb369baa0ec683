// Atomic file replacement: the mode a replacement gets, what it leaves beside the file, the
// order of its syncs, and the removal of what a crash left but never of what a write in progress
// needs; reads bounded in bytes.
#include <gtest/gtest.h>

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <log/log_capture.h>
#include <platform/fs.h>
#include <platform/sync_watch.h>
#include <platform/temp_root.h>

namespace {

// Permission bits of the path itself, since lstat does not follow a link, or 0 when nothing is
// there.
mode_t ModeOf(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

TEST(WriteFileAtomic, AReplacementKeepsTheModeUnlessTheCallerNamesOne) {
    platform::TempRoot root;
    const std::string path = root.dir() + "/store.xml";
    struct Case {
        const char* name;
        mode_t before;  // 0: no file before
        mode_t asked;
        mode_t after;
    };
    // Each case starts from no file, may write one and set its mode, then replaces it: kKeepMode
    // carries the old mode over, and a new file gets 0644.
    const Case cases[] = {
        {"new file", 0, platform::kKeepMode, 0644},
        {"private file kept private", 0600, platform::kKeepMode, 0600},
        {"group-readable file kept so", 0640, platform::kKeepMode, 0640},
        {"mode named by the caller", 0600, 0644, 0644},
        {"new file with a named mode", 0, 0600, 0600},
    };
    for (const Case& c : cases) {
        // The result is ignored: on the first pass there is no file to remove.
        unlink(path.c_str());
        if (c.before != 0) {
            ASSERT_EQ(platform::WriteFileAtomic(path, "old", 0644), 0) << c.name;
            ASSERT_EQ(chmod(path.c_str(), c.before), 0) << c.name;
        }
        ASSERT_EQ(platform::WriteFileAtomic(path, "new", c.asked), 0) << c.name;
        EXPECT_EQ(ModeOf(path), c.after) << c.name;
        std::string read;
        EXPECT_EQ(platform::ReadFileBytes(path, &read, 100), 3) << c.name;
        EXPECT_EQ(read, "new") << c.name;
    }
}

TEST(WriteFileAtomic, ALinkIsReplacedNotItsTargetsModeTaken) {
    platform::TempRoot root;
    const std::string target = root.dir() + "/target";
    const std::string link = root.dir() + "/link";
    ASSERT_EQ(platform::WriteFileAtomic(target, "target", 0600), 0);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // The rename puts a regular file where the link was, so the target keeps its own content.
    ASSERT_EQ(platform::WriteFileAtomic(link, "replaced"), 0);
    EXPECT_EQ(ModeOf(link), 0644u);  // a regular file now, with the mode of a new one
    std::string read;
    ASSERT_EQ(platform::ReadFileBytes(target, &read, 100), 6);
    EXPECT_EQ(read, "target");
}

TEST(WriteFileAtomic, LeftoversOfACrashAreRemovedAndNothingElse) {
    platform::TempRoot root;
    const std::string dir = root.dir() + "/xml";
    ASSERT_EQ(platform::MakeDirs(dir), 0);
    // What a write leaves beside the file it replaces when it is cut short, and names that
    // only look like it.
    const char* const leftovers[] = {"store.xml.tmp.a1B2c3", "0xa1.crt_2.tmp.ZZZZZZ"};
    // The kept names show the rule a leftover must meet: a non-empty name, then .tmp., then
    // exactly six letters or digits ending the name; three or seven characters, a dash, an empty
    // prefix or anything after the six all fail it.
    const char* const kept[] = {"store.xml",
                                "store.xml.tmp",
                                "store.xml.tmp.abc",
                                "store.xml.tmp.abcdefg",
                                "store.xml.tmp.ab-def",
                                ".tmp.abcdef",
                                "notes.tmp.abcdef.txt"};
    for (const char* name : leftovers) {
        ASSERT_EQ(platform::WriteFileAtomic(dir + "/" + name, "half"), 0);
    }
    for (const char* name : kept) ASSERT_EQ(platform::WriteFileAtomic(dir + "/" + name, "x"), 0);
    // A folder and a link with matching names are kept too, so only regular files are swept.
    ASSERT_EQ(mkdir((dir + "/folder.tmp.abcdef").c_str(), 0755), 0);
    ASSERT_EQ(symlink("store.xml", (dir + "/link.tmp.abcdef").c_str()), 0);

    // Returns how many files it removed, here the two leftovers.
    EXPECT_EQ(platform::RemoveWriteLeftovers(dir), 2);
    for (const char* name : leftovers) EXPECT_FALSE(Exists(dir + "/" + name)) << name;
    for (const char* name : kept) EXPECT_TRUE(Exists(dir + "/" + name)) << name;
    EXPECT_TRUE(Exists(dir + "/folder.tmp.abcdef"));
    EXPECT_TRUE(Exists(dir + "/link.tmp.abcdef"));
    // A folder that does not exist gives -1.
    EXPECT_EQ(platform::RemoveWriteLeftovers(root.dir() + "/missing"), -1);
}

TEST(WriteFileAtomic, NothingIsLeftBesideTheFile) {
    platform::TempRoot root;
    const std::string dir = root.dir() + "/d";
    ASSERT_EQ(platform::MakeDirs(dir), 0);
    // Three replacements of the same file leave no temporary file beside it.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(platform::WriteFileAtomic(dir + "/f", "data"), 0);
    EXPECT_EQ(platform::RemoveWriteLeftovers(dir), 0);
    // A write into a missing folder fails and leaves nothing either.
    EXPECT_EQ(platform::WriteFileAtomic(root.dir() + "/missing/f", "data"), -1);
}

// The folder as the kernel names it, as SyncWatch reports paths.
std::string Canonical(const std::string& dir) {
    char resolved[PATH_MAX];
    // Empty when the folder cannot be resolved.
    return realpath(dir.c_str(), resolved) == nullptr ? std::string() : resolved;
}

TEST(WriteFileAtomic, SyncsTheTemporaryFileBeforeItsRenameAndTheFolderAfter) {
    platform::TempRoot root;
    // Resolved first so that the paths built here compare equal to the canonical ones the watch
    // reports.
    const std::string dir = Canonical(root.dir());
    const std::string path = dir + "/store.xml";
    platform::SyncWatch watch;
    ASSERT_EQ(platform::WriteFileAtomic(path, "new"), 0);
    std::vector<platform::SyncEvent> events = watch.Events();
    // Exactly three watched calls in this order: fsync of the temporary file, its rename onto the
    // target, then fsync of the folder, so the content is on disk before the name points at it and
    // the new name is on disk after.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].call, "rename");
    const std::string tmp = events[1].path;
    // rfind starting at 0 is a prefix test: the temporary file is named after the target followed
    // by .tmp.
    EXPECT_EQ(tmp.rfind(path + ".tmp.", 0), 0u) << tmp;
    EXPECT_EQ(events[1].to, path);
    EXPECT_EQ(events[0].call, "fsync");
    EXPECT_EQ(events[0].path, tmp);
    EXPECT_EQ(events[2].call, "fsync");
    EXPECT_EQ(events[2].path, dir);
}

TEST(WriteFileAtomic, AFolderThatCannotBeSyncedStillGetsTheWriteWithAWarning) {
    platform::TempRoot root;
    const std::string path = root.dir() + "/store.xml";
    ASSERT_EQ(platform::WriteFileAtomic(path, "old"), 0);
    platform::SyncWatch watch;
    // Every folder sync now fails with EINVAL, whose text the warning is expected to carry.
    watch.FailFolderSyncs(EINVAL);
    platform::log::LogCapture log;
    EXPECT_EQ(platform::WriteFileAtomic(path, "new"), 0);
    std::string read;
    EXPECT_EQ(platform::ReadFileBytes(path, &read, 100), 3);
    EXPECT_EQ(read, "new");
    EXPECT_TRUE(log.Contains("W platform_fs: " + path +
                             " replaced, but its folder could not be synced: Invalid argument"));
    // Even when the folder sync fails, no temporary file is left behind.
    EXPECT_EQ(platform::RemoveWriteLeftovers(root.dir()), 0);
}

TEST(WriteFileAtomic, ASweepBesideAWriteLeavesTheWriteWhole) {
    platform::TempRoot root;
    const std::string path = root.dir() + "/store.xml";
    const std::string crashed = path + ".tmp.Crash1";  // what a crashed writer left
    // Where the write stops while a sweep runs. Once its temporary file is locked the sweep
    // keeps it, up to the rename; before that lock the sweep cannot tell it from a crash's
    // leftover and removes it, and the writer, finding its file gone, makes another.
    struct Case {
        const char* name;
        // Which SyncWatch hold stops the writer; each gets the mark /store.xml.tmp. so that only
        // this writer's temporary file is held.
        void (platform::SyncWatch::*hold)(const std::string& mark);
        // Files the sweep should remove: the crash's leftover, plus the writer's own temporary
        // file when it is held before locking it.
        int swept;
    };
    const Case cases[] = {
        {"at the temporary file's sync", &platform::SyncWatch::HoldFileSyncs, 1},
        {"at the rename", &platform::SyncWatch::HoldRenames, 1},
        {"before the writer's lock", &platform::SyncWatch::HoldLocks, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(platform::WriteFileAtomic(path, "old"), 0);
        ASSERT_EQ(platform::WriteFileAtomic(crashed, "half"), 0);
        // -2 matches neither 0 nor -1, so a write that never returned fails the check below.
        int written = -2;
        platform::SyncWatch watch;
        (watch.*c.hold)("/store.xml.tmp.");
        // The write runs on another thread and stops at the hold, so the sweep below runs while it
        // is paused.
        ASSERT_TRUE(watch.Start([&] { written = platform::WriteFileAtomic(path, "new"); }));
        EXPECT_EQ(platform::RemoveWriteLeftovers(root.dir()), c.swept);
        EXPECT_FALSE(Exists(crashed));
        // Lets the held write go on to its end before its result is checked.
        watch.Finish();
        EXPECT_EQ(written, 0);
        std::string read;
        EXPECT_EQ(platform::ReadFileBytes(path, &read, 100), 3);
        EXPECT_EQ(read, "new");
        // After the write ends nothing is left to sweep, whichever point it was held at.
        EXPECT_EQ(platform::RemoveWriteLeftovers(root.dir()), 0);
    }
}

TEST(ReadFileBytes, ReadsUpToTheLimitWhateverTheFileSize) {
    platform::TempRoot root;
    const std::string path = root.dir() + "/f";
    const std::string data(10000, 'x');
    ASSERT_EQ(platform::WriteFileAtomic(path, data), 0);
    struct Case {
        size_t limit;
        ssize_t got;
    };
    // Limits below, at and above the 10000-byte size, and the 1 << 24 bound that
    // TempRoot::ReadFile uses; the count read is the smaller of the limit and 10000.
    const Case cases[] = {{0, 0},         {1, 1},         {9999, 9999},
                          {10000, 10000}, {10001, 10000}, {1 << 24, 10000}};
    for (const Case& c : cases) {
        // Starts non-empty to show that a read replaces the contents rather than adding to them,
        // even at limit 0.
        std::string read = "stale";
        EXPECT_EQ(platform::ReadFileBytes(path, &read, c.limit), c.got) << c.limit;
        EXPECT_EQ(read, data.substr(0, static_cast<size_t>(c.got))) << c.limit;
    }
    std::string read;
    // A missing file gives -1.
    EXPECT_EQ(platform::ReadFileBytes(root.dir() + "/missing", &read, 10), -1);
}

}  // namespace
