/*
 * Tests the package-cleanup pass. Capture books a package with a last-use time taken from the
 * clock and one file row, and the fake clock is then moved. MaintainerPass runs with the settings
 * from ReadMaintainerSettings and an explicit current time in seconds. The tests check that
 * packages past the retention are purged with their files, that idle usage counts decay until the
 * package is deleted, and that the interval property is read in minutes.
 */
#include <vector>

#include <platform/fake_clock.h>

#include "db_fixture.h"
#include "db_maintainer.h"

namespace preload_test {
namespace {

// Nanoseconds per second, for the fake clock; kDay is in seconds, matching the times
// MaintainerPass takes.
constexpr int64_t kSecond = 1000000000;
constexpr int64_t kDay = 86400;

class Maintainer : public DbTest {
  protected:
    // Restores the real clock so that a fake time set by one test does not carry over into later
    // tests.
    void TearDown() override { platform::clock::UseRealClock(); }

    static void Capture(const char* pkg) {
        _pkg_details rec = {};
        snprintf(rec.pkg_name, sizeof(rec.pkg_name), "%s", pkg);
        // Last use is stored in whole seconds, taken from the clock's nanoseconds.
        rec.pkg_last_use = static_cast<uint64_t>(platform::clock::NowNs() / kSecond);
        update_pkg_details(rec);
        std::vector<_file_details> rows = {Candidate(std::string("/f/") + pkg, 4096, 1)};
        InsertRows(pkg, rows);
    }
};

TEST_F(Maintainer, PurgesPackagesPastTheRetentionOnly) {
    const int64_t start = 1700000000;
    platform::clock::UseFakeClock(start * kSecond);
    Capture("com.old");
    platform::clock::Advance(2 * kDay * kSecond);
    Capture("com.recent");
    platform::clock::Advance(40 * kDay * kSecond);
    Capture("com.future");  // booked at start + 42 days, then the clock is set back
    // Now is start + 21 days. com.old is 21 days old, past the 20-day retention. com.recent is 19
    // days old. com.future's last use lies 21 days ahead.
    platform::clock::UseFakeClock((start + 21 * kDay) * kSecond);

    preload::MaintainerSettings settings = preload::ReadMaintainerSettings();
    EXPECT_EQ(settings.retention_s, 20 * kDay);
    EXPECT_EQ(settings.interval_s, 2 * kDay);
    EXPECT_EQ(settings.idle_threshold_s, 15 * kDay);
    preload::MaintainerPass(settings, start + 21 * kDay);

    EXPECT_EQ(get_package("com.old", nullptr), 0);
    EXPECT_EQ(get_total_file("com.old"), 0);
    EXPECT_EQ(get_package("com.recent", nullptr), 1);
    // A last use in the future counts as age 0, so com.future keeps both its package row and its
    // file.
    EXPECT_EQ(get_package("com.future", nullptr), 1);
    EXPECT_EQ(get_total_file("com.future"), 1);
}

TEST_F(Maintainer, IdleUsageDecaysByFourUntilDeleted) {
    _pkg_ux_details rec = {};
    snprintf(rec.pkg_name, sizeof(rec.pkg_name), "com.idle");
    snprintf(rec.week_day, sizeof(rec.week_day), "true");
    rec.pkg_last_use = 1000;
    update_ux_pkg_details(rec, "true", 1, 0);
    rec.timeslot_count[0] = 9;
    rec.timeslot_count[1] = 5;
    rec.timeslot_count[2] = 0;
    rec.timeslot_count[3] = 2;
    rec.pkg_sub_use_count = 6;
    rec.pkg_use_count = 16;
    reset_ux_pkg_details(rec);
    update_ux_lat_details("com.idle", 1, 1, 1, 0);

    preload::MaintainerSettings settings = preload::ReadMaintainerSettings();
    // This is 16 days after the last use at 1000, which is past the 15-day idle threshold.
    const int64_t t0 = 1000 + 16 * kDay;
    preload::MaintainerPass(settings, t0);
    std::vector<_pkg_ux_details> rows(2);
    ASSERT_EQ(get_ux_pkg_list(rows.data(), 2), 1);
    // Each slot count is divided by 4 with integer division: 9→2, 5→1, 0→0, 2→0; the sub count
    // goes 6→1.
    EXPECT_EQ(rows[0].timeslot_count[0], 2);
    EXPECT_EQ(rows[0].timeslot_count[1], 1);
    EXPECT_EQ(rows[0].timeslot_count[2], 0);
    EXPECT_EQ(rows[0].timeslot_count[3], 0);
    // The use count comes out as 3, the sum of the decayed slots (2+1+0+0), not 16/4.
    EXPECT_EQ(rows[0].pkg_use_count, 3);
    EXPECT_EQ(rows[0].pkg_sub_use_count, 1);

    // A second pass decays 2 and 1 to 0, and the package is then gone from both the usage table
    // and the latency table.
    preload::MaintainerPass(settings, t0);
    EXPECT_EQ(get_total_ux_pkgs(), 0);
    EXPECT_EQ(get_ux_lat_pkg("com.idle", nullptr), 0);
}

TEST_F(Maintainer, SettingsInMinutesAndSwitchOff) {
    SetProperty("prefetcher.pkg_cleanup_intrvl", "0.5");
    // The interval property is in minutes and may be fractional: 0.5 minutes gives 30 seconds.
    EXPECT_EQ(preload::ReadMaintainerSettings().interval_s, 30U);
    EXPECT_TRUE(preload::ReadMaintainerSettings().Runs());
    SetProperty("iop.uxe.last_launch_threshold", "0");
    // A zero or unparsable idle threshold switches the pass off.
    EXPECT_FALSE(preload::ReadMaintainerSettings().Runs());
    SetProperty("iop.uxe.last_launch_threshold", "junk");
    EXPECT_FALSE(preload::ReadMaintainerSettings().Runs());
}

TEST(MaintainerAge, FutureTimesAreAgeZero) {
    // Age is now minus last use, so 1000 − 400 = 600; a last use later than now gives 0 instead of
    // a negative age.
    EXPECT_EQ(preload::PackageAge(1000, 400), 600);
    EXPECT_EQ(preload::PackageAge(1000, 5000), 0);
}

}  // namespace
}  // namespace preload_test
