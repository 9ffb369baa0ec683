/*
 * Checks how platform::RootPath moves absolute system paths under the directory named by
 * VENDOR_ROOT, which platform::TempRoot sets. kCases pairs each path with whether it must move:
 * fixed prefixes and listed /proc entries do, while /proc/<pid>/fd, near-miss names and relative
 * paths stay real.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/root.h"
#include "platform/temp_root.h"

namespace {

struct RootCase {
    const char* path;
    bool rooted;
};

// Fixed system paths move under the root; the kernel's own process views stay real.
const RootCase kCases[] = {
    {"/dev/kt_ctl", true},
    {"/dev", true},
    {"/sys/module/kestrel/parameters/perf_ready", true},
    {"/data/ais_dump.csv", true},
    {"/vendor/etc/ais/power_data.csv", true},
    {"/mnt/vendor/persist", true},
    {"/system/bin/sh", true},
    {"/proc/vurnVersion/version", true},
    {"/proc/1234/page_hot_count", true},
    {"/proc/self/page_hot_count", true},
    {"/proc/1234/fd", false},
    {"/proc/1234/fd/3", false},
    {"/proc/self/fd/0", false},
    {"/proc/abc/page_hot_count", false},
    {"/proc/1234/page_hot_count2", false},
    {"/proc/vurnVersionX", false},
    {"/devices/x", false},
    {"/datax", false},
    {"/tmp/file", false},
    {"relative/dev", false},
};

TEST(RootPath, MapsFixedPathsUnderTheRootOnly) {
    platform::TempRoot root;
    for (const RootCase& c : kCases) {
        std::string expected = c.rooted ? root.dir() + c.path : c.path;
        EXPECT_EQ(expected, platform::RootPath(c.path)) << c.path;
    }
    EXPECT_EQ(root.dir(), platform::RootDir());
}

TEST(RootPath, WithoutTheVariableEveryPathIsReal) {
    platform::TempRoot root;  // restores the caller's variable afterwards
    unsetenv("VENDOR_ROOT");
    for (const RootCase& c : kCases) EXPECT_EQ(c.path, platform::RootPath(c.path)) << c.path;
    EXPECT_EQ("/", platform::RootDir());
    // An empty variable counts the same as an unset one.
    setenv("VENDOR_ROOT", "", 1);
    EXPECT_EQ("/dev/kt_ctl", platform::RootPath("/dev/kt_ctl"));
}

TEST(RootPath, TrailingSlashesOfTheRootAreDropped) {
    platform::TempRoot root;
    // Extra trailing slashes on the root must give the same mapped path as root.dir() alone.
    setenv("VENDOR_ROOT", (root.dir() + "//").c_str(), 1);
    EXPECT_EQ(root.dir() + "/dev/socket/pagewarm", platform::RootPath("/dev/socket/pagewarm"));
}

}  // namespace
