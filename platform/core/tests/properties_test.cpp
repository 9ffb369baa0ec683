/*
 * Checks the cutils property calls against values kept as files under /data/property inside the
 * temporary root that platform::TempRoot provides. Each test writes with property_set and reads
 * back through property_get, property_get_int32 or property_get_bool. Together they cover defaults
 * for unset or emptied keys, the 91-byte value limit, refused keys, integer and boolean parsing,
 * visibility across forked processes, and file modes. A last test checks that sysprop change
 * callbacks run by priority.
 */
#include <cutils/properties.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/temp_root.h"

namespace {

class PropertiesTest : public ::testing::Test {
  protected:
    platform::TempRoot root_;
    // Sized PROPERTY_VALUE_MAX, the buffer size property_get is given, so every read below fits.
    char value_[PROPERTY_VALUE_MAX];
};

TEST_F(PropertiesTest, UnsetKeyGivesTheDefault) {
    // property_get returns the length of what it copied: 3 for the default "abc", and 0 with an
    // empty string when the default is null.
    EXPECT_EQ(3, property_get("sys.boot_completed", value_, "abc"));
    EXPECT_STREQ("abc", value_);
    EXPECT_EQ(0, property_get("sys.boot_completed", value_, nullptr));
    EXPECT_STREQ("", value_);
    // The typed getters also fall back to their default when the key is unset.
    EXPECT_EQ(-5, property_get_int32("sys.boot_completed", -5));
    EXPECT_EQ(1, property_get_bool("sys.boot_completed", 1));
}

TEST_F(PropertiesTest, SetValueIsReadBackAndStoredAsAFile) {
    ASSERT_EQ(0, property_set("vendor.vurn.engineer.adb.flag", "1"));
    EXPECT_EQ(1, property_get("vendor.vurn.engineer.adb.flag", value_, "0"));
    EXPECT_STREQ("1", value_);
    // Each property is one file named after its key, holding the raw value with no trailing
    // newline.
    EXPECT_EQ("1", root_.ReadFile("/data/property/vendor.vurn.engineer.adb.flag"));
    // Setting the key again replaces the file's content rather than appending to it.
    ASSERT_EQ(0, property_set("vendor.vurn.engineer.adb.flag", "0"));
    EXPECT_EQ("0", root_.ReadFile("/data/property/vendor.vurn.engineer.adb.flag"));
}

TEST_F(PropertiesTest, EmptyValueCountsAsUnset) {
    ASSERT_EQ(0, property_set("persist.sys.pagewarm.ioppreload", "1"));
    // Setting the empty string makes the key read as unset, so property_get copies the default and
    // returns its length, 3.
    ASSERT_EQ(0, property_set("persist.sys.pagewarm.ioppreload", ""));
    EXPECT_EQ(3, property_get("persist.sys.pagewarm.ioppreload", value_, "def"));
    EXPECT_STREQ("def", value_);
}

TEST_F(PropertiesTest, LongNamesWorkAndValuesStopAt91Bytes) {
    const char* name = "debug.vendor.ais.calibrator.long_name_42ch";
    ASSERT_EQ(42u, strlen(name));
    std::string longest(91, 'v');
    ASSERT_EQ(0, property_set(name, longest.c_str()));
    // 91 bytes is the longest value: with its terminating NUL it fills PROPERTY_VALUE_MAX, which
    // is why the 92-byte value below is refused with -1.
    EXPECT_EQ(91, property_get(name, value_, ""));
    EXPECT_EQ(longest, value_);

    std::string too_long(92, 'w');
    EXPECT_EQ(-1, property_set(name, too_long.c_str()));
    property_get(name, value_, "");
    EXPECT_EQ(longest, value_) << "a refused value must leave the old one";

    // A default longer than a value is cut to fit the caller's buffer.
    std::string long_default(200, 'd');
    EXPECT_EQ(91, property_get("unset.key", value_, long_default.c_str()));
    EXPECT_EQ(std::string(91, 'd'), value_);
}

TEST_F(PropertiesTest, KeysThatCouldLeaveTheFolderAreRefused) {
    // Refused keys are empty, contain a slash, space or newline, or have an empty dot-separated
    // part (leading, trailing or doubled dots); reading them yields the default, here "no" with
    // length 2.
    const char* bad[] = {"",     "../escape", "a/b",       "..",     ".",
                         "a..b", ".hidden",   "trailing.", "sp ace", "x\ny"};
    for (const char* key : bad) {
        EXPECT_EQ(-1, property_set(key, "1")) << key;
        EXPECT_EQ(2, property_get(key, value_, "no")) << key;
    }
    EXPECT_EQ(-1, property_set(nullptr, "1"));
    struct stat st;
    // No file may appear for "../escape" one level above /data/property inside the root.
    EXPECT_NE(0, stat(root_.Path("/data/escape").c_str(), &st));
    // Letters, digits, dots, '-', '_', '@' and ':' are all accepted in a key.
    EXPECT_EQ(0, property_set("vendor.a-b_c@1:2", "ok"));
}

struct IntCase {
    const char* text;
    int32_t expected;
};

TEST_F(PropertiesTest, IntegersParseWholeValuesInRange) {
    // Hex and octal prefixes are honoured ("0x10" is 16, "010" is 8); a value past int32 range,
    // trailing text or no digits gives the default -1, so -1 here means the fallback was taken.
    const IntCase cases[] = {
        {"42", 42},         {"-7", -7},    {"0x10", 16}, {"010", 8}, {"2147483647", 2147483647},
        {"2147483648", -1}, {"12abc", -1}, {"abc", -1},  {" ", -1},
    };
    for (const IntCase& c : cases) {
        ASSERT_EQ(0, property_set("debug.vendor.ais.selector.int", c.text));
        EXPECT_EQ(c.expected, property_get_int32("debug.vendor.ais.selector.int", -1)) << c.text;
    }
}

TEST_F(PropertiesTest, BooleansKnowTheUsualSpellings) {
    const char* yes[] = {"1", "y", "yes", "on", "true"};
    const char* no[] = {"0", "n", "no", "off", "false"};
    for (const char* t : yes) {
        property_set("iop.enable_prefetch_ofr", t);
        EXPECT_EQ(1, property_get_bool("iop.enable_prefetch_ofr", 0)) << t;
    }
    for (const char* t : no) {
        property_set("iop.enable_prefetch_ofr", t);
        EXPECT_EQ(0, property_get_bool("iop.enable_prefetch_ofr", 1)) << t;
    }
    property_set("iop.enable_prefetch_ofr", "maybe");
    // An unknown spelling returns whichever default is passed.
    EXPECT_EQ(1, property_get_bool("iop.enable_prefetch_ofr", 1));
    EXPECT_EQ(0, property_get_bool("iop.enable_prefetch_ofr", 0));
}

TEST_F(PropertiesTest, AnotherProcessSeesTheValue) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child reports through its exit status, 0 only if its set succeeded; _exit keeps the
        // forked copy from running the test framework's exit handlers.
        _exit(property_set("debug.vendor.ais.selector.weight_table", "3") == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The parent reads what an exited child wrote, so a value cannot live only in one process's
    // memory.
    EXPECT_EQ(3, property_get_int32("debug.vendor.ais.selector.weight_table", 0));

    ASSERT_EQ(0, property_set("sys.boot_completed", "1"));
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char v[PROPERTY_VALUE_MAX];
        // The reverse direction: a value set before the fork is read in the child.
        property_get("sys.boot_completed", v, "0");
        _exit(std::string(v) == "1" ? 0 : 1);
    }
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(PropertiesTest, FilesAreNotWorldWritableUnderUmaskZero) {
    // With umask 0 nothing would clear group and other write bits, so the expected 0755 and 0644
    // show the modes do not come from the umask.
    mode_t old = umask(0);
    int result = property_set("vendor.vurn.engineer.adb.state", "1");
    umask(old);
    ASSERT_EQ(0, result);
    struct stat st;
    ASSERT_EQ(0, stat(root_.Path("/data/property").c_str(), &st));
    EXPECT_EQ(0755u, st.st_mode & 07777);
    ASSERT_EQ(0, stat(root_.Path("/data/property/vendor.vurn.engineer.adb.state").c_str(), &st));
    EXPECT_EQ(0644u, st.st_mode & 07777);
}

}  // namespace

#include <utils/misc.h>

namespace {

// Callbacks take no arguments, so they reach the test's vector through this pointer, which is set
// before any registration.
std::vector<std::string>* g_sysprop_calls;
void LowCallback() {
    g_sysprop_calls->push_back("low");
}
void HighCallback() {
    g_sysprop_calls->push_back("high");
}

TEST(SyspropChange, CallbacksRunByPriorityOncePerRegistration) {
    std::vector<std::string> calls;
    g_sysprop_calls = &calls;
    android::add_sysprop_change_callback(LowCallback, 0);
    android::add_sysprop_change_callback(HighCallback, 10);
    // Registering LowCallback again at the same priority adds no second call: the expected result
    // holds one "low", after "high" with its higher priority 10.
    android::add_sysprop_change_callback(LowCallback, 0);
    android::report_sysprop_change();
    EXPECT_EQ(std::vector<std::string>({"high", "low"}), calls);
}

}  // namespace
