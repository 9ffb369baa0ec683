/*
 * Checks the request validators. Package names must be dotted segments that each begin with a
 * letter, with at most one non-empty colon suffix and fewer than 100 characters. Code paths must
 * resolve, symlinks included, to somewhere strictly below /data/app or /system/priv-app inside the
 * test root.
 */
#include <unistd.h>

#include <gtest/gtest.h>
#include <platform/fs.h>

#include "preload_test_root.h"
#include "request_validation.h"

namespace {

TEST(RequestValidation, PackageNames) {
    struct Case {
        const char* name;
        bool valid;
    };
    const Case cases[] = {
        {"com.example.app", true},
        {"com.example.app:remote", true},
        {"a", true},
        {"A1_b.c2", true},
        {"../x", false},
        {"a:/../..", false},
        {"a:b:c", false},
        {"a..b", false},
        {"1abc", false},
        {"com.example.", false},
        {".com", false},
        {"com/example", false},
        {"com example", false},
        {"", false},
        {"a:", false},
    };
    for (const Case& c : cases) EXPECT_EQ(preload::IsValidPackageName(c.name), c.valid) << c.name;
    EXPECT_FALSE(preload::IsValidPackageName(nullptr));
    EXPECT_TRUE(preload::IsValidPackageName(std::string(99, 'a').c_str()));
    EXPECT_FALSE(preload::IsValidPackageName(std::string(100, 'a').c_str()));
}

TEST(RequestValidation, CodePathsStayBelowTheAppDirectories) {
    // PreloadRoot makes ResolveCodePath see its absolute paths inside a temporary directory, as
    // the final check on the resolved path shows.
    preload_test::PreloadRoot root;
    platform::MakeDirs(root.Path("/data/app/com.a-1"));
    platform::MakeDirs(root.Path("/data/other"));
    // /data/app/escape is a symlink out to /data/other, so resolving it must fail even though its
    // text stays under /data/app.
    ASSERT_EQ(symlink(root.Path("/data/other").c_str(), root.Path("/data/app/escape").c_str()), 0);
    struct Case {
        const char* path;
        bool valid;
    };
    const Case cases[] = {
        {"/data/app/com.a-1", true},
        {"/data/app/com.a-1/", true},
        {"/system/priv-app/Settings", true},
        {"/data/app/not-there-yet", true},
        {"/", false},
        {"/data/app", false},
        {"/data/app/", false},
        {"/data/appx/com.a", false},
        {"/data/app/../../etc", false},
        {"/data/app/com.a-1/..", false},
        {"data/app/com.a-1", false},
        {"/data/data/com.a", false},
        {"/data/app/escape", false},
    };
    for (const Case& c : cases) {
        std::string resolved;
        EXPECT_EQ(preload::ResolveCodePath(c.path, &resolved), c.valid) << c.path;
    }
    std::string resolved;
    ASSERT_TRUE(preload::ResolveCodePath("/data/app/com.a-1", &resolved));
    EXPECT_EQ(resolved, root.Path("/data/app/com.a-1"));
}

}  // namespace
