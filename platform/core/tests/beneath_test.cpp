// Opening below a directory: plain paths open; links and ways out are refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <platform/beneath.h>
#include <platform/temp_root.h>

namespace {

TEST(OpenBeneath, PlainPathsOpenAndLinksOrWaysOutAreRefused) {
    platform::TempRoot root;
    ASSERT_TRUE(root.WriteFile("/base/dir/file", "inside"));
    ASSERT_TRUE(root.WriteFile("/outside/file", "outside"));
    // Three links: a folder link leading outside, a file link leading outside, and a relative link
    // whose target is in the same folder; the cases below expect each to be refused whatever it
    // points to.
    ASSERT_EQ(symlink(root.Path("/outside").c_str(), root.Path("/base/dirlink").c_str()), 0);
    ASSERT_EQ(symlink(root.Path("/outside/file").c_str(), root.Path("/base/dir/filelink").c_str()),
              0);
    ASSERT_EQ(symlink("file", root.Path("/base/dir/relative").c_str()), 0);

    struct Case {
        const char* relative;
        int error;  // 0: opens
    };
    // Each relative path is opened below /base: a link anywhere on the way gives ELOOP, and a path
    // that climbs out or is absolute gives EXDEV.
    const Case cases[] = {
        {"dir/file", 0},
        {"dir/./file", 0},
        {"dirlink/file", ELOOP},  // a linked folder on the way
        {"dir/filelink", ELOOP},  // the file itself a link
        {"dir/relative", ELOOP},  // even one that stays inside
        {"dir/../../outside/file", EXDEV},
        {"/etc/passwd", EXDEV},
    };
    for (const Case& c : cases) {
        // Cleared so that the errno checked or printed comes from this call alone.
        errno = 0;
        int fd = platform::OpenBeneath(root.Path("/base"), c.relative, O_RDONLY);
        if (c.error == 0) {
            ASSERT_GE(fd, 0) << c.relative << ": " << strerror(errno);
            char text[16] = {};
            // At most 15 bytes are read; the inside file holds the 6 bytes of "inside" and the
            // outside one holds 7, so the count and text together show which file opened.
            EXPECT_EQ(read(fd, text, sizeof(text) - 1), 6) << c.relative;
            EXPECT_STREQ(text, "inside");
            close(fd);
        } else {
            EXPECT_EQ(fd, -1) << c.relative;
            EXPECT_EQ(errno, c.error) << c.relative;
        }
    }
}

TEST(OpenBeneath, CreatesWithTheGivenModeBelowAnOpenDirectory) {
    platform::TempRoot root;
    ASSERT_TRUE(root.WriteFile("/base/keep", ""));
    // The overload that takes an already open directory as its base, here one opened with O_PATH
    // only.
    int dir = open(root.Path("/base").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    // Cleared so the new file's mode is exactly the 0600 passed, not narrowed by the process mask;
    // it is put back at once since the mask is process-wide.
    mode_t old = umask(0);
    int fd = platform::OpenBeneath(dir, "new", O_WRONLY | O_CREAT | O_EXCL, 0600);
    umask(old);
    ASSERT_GE(fd, 0) << strerror(errno);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    close(fd);
    close(dir);
}

TEST(PathBelow, GivesThePartStrictlyBelowTheDirectory) {
    struct Case {
        const char* path;
        const char* dir;
        const char* below;  // "": not below
    };
    // The expected part is empty when the path is not strictly below the folder: the folder
    // itself, a sibling that only shares a prefix, or another tree.
    const Case cases[] = {
        {"/data/app/com.a-1/base.apk", "/data/app", "com.a-1/base.apk"},
        {"/data/app/com.a-1", "/data/app/", "com.a-1"},  // one trailing slash on the folder
        {"/data/app", "/data/app", ""},                  // the folder itself
        {"/data/app/", "/data/app", ""},
        {"/data/app2/com.a-1", "/data/app", ""},  // a prefix, not a parent
        {"/data/ap", "/data/app", ""},
        {"/system/app/x", "/data/app", ""},
        {"/x/y", "/", "x/y"},
        {"/x/y", "", "x/y"},
        // Textual only: ".." and a doubled slash come through for OpenBeneath to refuse.
        {"/data/app/../secret", "/data/app", "../secret"},
        {"/data/app//etc", "/data/app", "/etc"},
    };
    for (const Case& c : cases) {
        // An empty folder behaves like "/": the result is the path without its leading slash.
        EXPECT_EQ(platform::PathBelow(c.path, c.dir), c.below) << c.path << " below " << c.dir;
    }
}

}  // namespace
