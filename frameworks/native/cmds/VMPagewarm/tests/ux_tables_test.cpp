/*
 * Exercises the usage and latency tables directly: per-day, per-slot launch rows, the ranking that
 * get_top_ux_pkg_list builds from them and the latency figures, insert versus update on a launch,
 * uninstall, and the bounded read of prediction counters. AddPackage and Ranked both work on
 * weekday "true", slot 2, whose count sits at timeslot_count[1].
 */
#include <vector>

#include "db_fixture.h"

namespace preload_test {
namespace {

using UsageTables = DbTest;

// A package with a weekday row whose slot-2 count is `slot_count`, and latency figures.
void AddPackage(const char* pkg, int slot_count, int bind_dur, int display_dur = 5,
                int64_t last_use = 100) {
    _pkg_ux_details rec = {};
    snprintf(rec.pkg_name, sizeof(rec.pkg_name), "%s", pkg);
    rec.pkg_last_use = last_use;
    // The first call for a package inserts its row, and reset_ux_pkg_details then overwrites the
    // counts with the wanted ones.
    update_ux_pkg_details(rec, "true", 2, 0);
    rec.timeslot_count[1] = slot_count;
    rec.pkg_use_count = slot_count;
    snprintf(rec.week_day, sizeof(rec.week_day), "true");
    reset_ux_pkg_details(rec);
    update_ux_lat_details(pkg, bind_dur, display_dur, 0, 0);
}

std::vector<std::string> Ranked(int capacity = 12) {
    std::vector<_pkg_ux_top_details> out(static_cast<size_t>(capacity));
    int n = get_top_ux_pkg_list(out.data(), "true", 2, capacity, 1);
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back(out[static_cast<size_t>(i)].pkg_name);
    return names;
}

TEST_F(UsageTables, CloseCountsWithLongerBindClimb) {
    AddPackage("p.a", 10, 100);
    AddPackage("p.b", 9, 200);
    AddPackage("p.c", 8, 300);
    // Counts 10, 9 and 8 are close, so bind duration 300 lifts p.c to the top and 200 lifts p.b
    // above p.a.
    EXPECT_EQ(Ranked(), (std::vector<std::string>{"p.c", "p.b", "p.a"}));
}

TEST_F(UsageTables, DistantCountsKeepTheirOrder) {
    AddPackage("p.a", 10, 1);
    AddPackage("p.b", 5, 999);
    EXPECT_EQ(Ranked(), (std::vector<std::string>{"p.a", "p.b"}));
}

TEST_F(UsageTables, ARowClimbsAtMostFourPlaces) {
    AddPackage("p.a", 10, 10);
    AddPackage("p.b", 10, 9);
    AddPackage("p.c", 10, 8);
    AddPackage("p.d", 10, 7);
    AddPackage("p.e", 10, 6);
    AddPackage("p.f", 9, 500);
    // p.f is sixth by count and would lead on bind duration, but it climbs only four places to
    // second and stays below p.a.
    EXPECT_EQ(Ranked(), (std::vector<std::string>{"p.a", "p.f", "p.b", "p.c", "p.d", "p.e"}));
}

TEST_F(UsageTables, GamesAndUndisplayedAppsAreNeverRanked) {
    AddPackage("p.game", 10, 100);
    update_ux_lat_game_details("p.game", 0);
    AddPackage("p.nodisplay", 9, 100, 0);
    AddPackage("p.ok", 1, 1);
    EXPECT_EQ(Ranked(), (std::vector<std::string>{"p.ok"}));
}

TEST_F(UsageTables, WarmUpGateHoldsBackOneCall) {
    AddPackage("p.a", 3, 1);
    offset = 0;
    // With offset at 0 the first call ranks nothing and sets offset to 1; the next call ranks
    // normally.
    EXPECT_TRUE(Ranked().empty());
    EXPECT_EQ(offset, 1);
    EXPECT_EQ(Ranked(), (std::vector<std::string>{"p.a"}));
}

TEST_F(UsageTables, FirstLaunchInsertsThenUpdates) {
    _pkg_ux_details rec = {};
    snprintf(rec.pkg_name, sizeof(rec.pkg_name), "com.a");
    rec.pkg_last_use = 1000;
    rec.pkg_use_count = 4;
    // The first launch inserts the row and returns -1; the next one for the same day updates that
    // row and returns 0.
    EXPECT_EQ(update_ux_pkg_details(rec, "true", 3, 2), -1);
    EXPECT_EQ(get_ux_package("com.a"), 2);
    rec.pkg_last_use = 2000;
    EXPECT_EQ(update_ux_pkg_details(rec, "true", 3, 2), 0);
    EXPECT_EQ(update_ux_pkg_details(rec, "false", 1, 0), -1);
    EXPECT_EQ(get_ux_package("com.a"), 3);
    EXPECT_EQ(update_ux_pkg_details(rec, "true", 5, 0), -1);
    std::vector<_pkg_ux_details> rows(4);
    ASSERT_EQ(get_ux_pkg_list(rows.data(), 4), 2);
    EXPECT_STREQ(rows[0].week_day, "true");
    EXPECT_EQ(rows[0].pkg_use_count, 6);  // 4 + 1 at insert, + 1
    EXPECT_EQ(rows[0].pkg_sub_use_count, 2);
    EXPECT_EQ(rows[0].timeslot_count[2], 2);
    EXPECT_EQ(rows[0].pkg_last_use, 2000);
    // The total adds both day rows: 6 on "true" and 5 on "false", which took 4 + 1 at its insert.
    EXPECT_EQ(get_total_pkg_use_count("com.a"), 6 + 5);
    EXPECT_EQ(get_ux_launch_count_avg("true"), 6.0);

    update_ux_lat_details("com.a", 1, 2, 3, 0);
    update_ux_lat_details("com.a", 1, 2, 3, 4);
    EXPECT_EQ(get_total_pkg_bindapp_count("com.a"), 5);
    // Uninstall removes the package from both the usage table and the latency table.
    uninstall_pkg("com.a");
    EXPECT_EQ(get_ux_package("com.a"), 0);
    EXPECT_EQ(get_ux_lat_pkg("com.a", nullptr), 0);
}

TEST_F(UsageTables, PredictionCountersAreReadWithinTheGivenRoom) {
    for (const char* pkg : {"p.a", "p.b", "p.c"}) update_ux_lat_details(pkg, 1, 1, 1, 0);
    update_ux_lat_pred_details("p.b", 1, 10);
    update_ux_lat_pred_details("p.b", 0, 3);
    std::vector<_pkg_ux_lat_pred_details> out(3);
    // With room for two, only two of the three rows are read.
    EXPECT_EQ(get_ux_lat_pred_bounded(out.data(), 2), 2);
    ASSERT_EQ(get_ux_lat_pred(out.data()), 3);
    // p.b's row got 10 from the success update and 3 from the fail update.
    EXPECT_STREQ(out[1].pkg_name, "p.b");
    EXPECT_EQ(out[1].predict_success, 10);
    EXPECT_EQ(out[1].predict_fail, 3);
}

}  // namespace
}  // namespace preload_test
