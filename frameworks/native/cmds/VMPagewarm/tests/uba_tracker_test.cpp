/*
 * Drives the launch-prediction tracker on a fake clock. Predict feeds names to set_palm_table,
 * which blanks the ones it will not predict, and update_palm_table reports app starts and
 * launches. The tracker entries and the latency table's success and fail counters show the
 * outcome. Each test starts from a fresh database, a zeroed pr_launch and init_uba, and ends with
 * shutdown_uba, so tracker state never carries over between tests.
 */
#include <vector>

#include <platform/fake_clock.h>

#include "db_fixture.h"
#include "uba_slots.h"

namespace preload_test {
namespace {

constexpr int64_t kSecond = 1000000000;
constexpr int64_t kStart = 1717000000;  // wall-clock seconds of the fake clock

class Prediction : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        platform::clock::UseFakeClock(kStart * kSecond);
        pr_launch = 0;
        ASSERT_EQ(init_uba(), 1);
    }
    void TearDown() override {
        shutdown_uba();
        platform::clock::UseRealClock();
    }

    // Predicts `names` at the fake clock's now; returns set_palm_table's result.
    int Predict(std::vector<std::string> names, std::vector<std::string>* answer = nullptr) {
        // set_palm_table takes rows of 2048 chars and blanks rejected names in place, so the names
        // are copied into zeroed rows and read back afterwards; the clock's nanoseconds are passed
        // as whole seconds.
        std::vector<std::array<char, 2048>> buf(names.size());
        for (size_t i = 0; i < names.size(); ++i) {
            buf[i].fill(0);
            snprintf(buf[i].data(), 2048, "%s", names[i].c_str());
        }
        int n = preload::set_palm_table(reinterpret_cast<char(*)[2048]>(buf.data()),
                                        static_cast<int>(names.size()),
                                        static_cast<long>(platform::clock::NowNs() / kSecond));
        if (answer != nullptr) {
            answer->clear();
            for (auto& b : buf) answer->push_back(b.data());
        }
        return n;
    }

    const palm_entry* Entry(const char* pkg) const {
        for (int i = 0; i < preload::TrackerCount(); ++i) {
            if (strcmp(tracker[i].name, pkg) == 0) return &tracker[i];
        }
        return nullptr;
    }

    // Reads at most 32 prediction-counter rows; {-1, -1} means the package has no row.
    std::pair<int, int> Counters(const char* pkg) {
        std::vector<_pkg_ux_lat_pred_details> rows(32);
        int n = get_ux_lat_pred_bounded(rows.data(), 32);
        for (int i = 0; i < n; ++i) {
            if (strcmp(rows[static_cast<size_t>(i)].pkg_name, pkg) == 0) {
                return {rows[static_cast<size_t>(i)].predict_success,
                        rows[static_cast<size_t>(i)].predict_fail};
            }
        }
        return {-1, -1};
    }

    static void Advance(int seconds) { platform::clock::Advance(seconds * kSecond); }
};

TEST_F(Prediction, AnswersTheFirstEightRankedPackages) {
    char day[6];
    int slot = 0;
    preload::compute_time_day_slot(day, &slot);
    for (int i = 0; i < 15; ++i) {
        std::string pkg = "p.n" + std::to_string(i);
        _pkg_ux_details rec = {};
        snprintf(rec.pkg_name, sizeof(rec.pkg_name), "%s", pkg.c_str());
        snprintf(rec.week_day, sizeof(rec.week_day), "%s", day);
        update_ux_pkg_details(rec, day, slot, 0);
        // Counts run 100, 90, ... down to -40 for p.n14, so the top eight are p.n0 to p.n7 in that
        // order.
        rec.timeslot_count[slot - 1] = 100 - 10 * i;  // far apart: no re-ranking
        rec.pkg_use_count = rec.timeslot_count[slot - 1];
        reset_ux_pkg_details(rec);
        update_ux_lat_details(pkg.c_str(), 1, 1, 0, 0);
    }
    char out[8][2048];
    ASSERT_EQ(get_preferred_apps(out), 8);
    EXPECT_EQ(time_slot, slot);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(std::string(out[i]), "p.n" + std::to_string(i));
    EXPECT_EQ(preload::TrackerCount(), 8);
}

TEST_F(Prediction, PendingPredictionIsBlankedAndSkipped) {
    update_ux_lat_details("p.a", 1, 1, 0, 0);
    EXPECT_EQ(Predict({"p.a", "p.b"}), 2);
    std::vector<std::string> answer;
    // p.a is still pending from the first call, so it is blanked and only p.c counts.
    EXPECT_EQ(Predict({"p.a", "p.c"}, &answer), 1);
    EXPECT_EQ(answer, (std::vector<std::string>{"", "p.c"}));
    ASSERT_NE(Entry("p.a"), nullptr);
    EXPECT_EQ(Entry("p.a")->pending, 1);
}

TEST_F(Prediction, LaunchBetweenPredictionsIsBlankedAndCarriesTheHit) {
    Predict({"p.a"});
    // A launch of p.a before any further prediction marks its entry hit and launched, and the next
    // Predict blanks p.a and keeps nothing.
    update_palm_table("p.a", 0, 1);
    std::vector<std::string> answer;
    EXPECT_EQ(Predict({"p.a"}, &answer), 0);
    EXPECT_EQ(answer[0], "");
    ASSERT_NE(Entry("p.a"), nullptr);
    EXPECT_EQ(Entry("p.a")->hit, 1);
    EXPECT_EQ(Entry("p.a")->launched, 1);
}

TEST_F(Prediction, EarlyStartHoldsForThreeSeconds) {
    Predict({"p.a"});
    Advance(1);
    // A start one second after the prediction counts as early. The entry is still early at the
    // Predict a second later, and is cleared at the Predict four seconds after the start.
    update_palm_table("p.a", 1, 0);
    ASSERT_EQ(Entry("p.a")->early_start, 1);
    Advance(1);
    std::vector<std::string> answer;
    Predict({"p.a"}, &answer);
    EXPECT_EQ(answer[0], "");
    EXPECT_EQ(Entry("p.a")->early_start, 1);
    Advance(3);
    Predict({"p.a"});
    EXPECT_EQ(Entry("p.a")->early_start, 0);
}

TEST_F(Prediction, StartLaterThanOneSecondIsNoEarlyStart) {
    Predict({"p.a"});
    Advance(2);
    // Two seconds is too late: the start sets no early_start and leaves the entry no longer
    // pending.
    update_palm_table("p.a", 1, 0);
    EXPECT_EQ(Entry("p.a")->early_start, 0);
    EXPECT_EQ(Entry("p.a")->pending, 0);
}

TEST_F(Prediction, EveryEighthLaunchBooksHitsAndMisses) {
    std::vector<std::string> pkgs = {"p.a", "p.b", "p.c", "p.d", "p.e"};
    for (auto& p : pkgs) update_ux_lat_details(p.c_str(), 1, 1, 0, 0);
    Predict(pkgs);
    update_palm_table("p.a", 0, 1);
    update_palm_table("p.b", 0, 1);
    // p.a and p.b plus six other launches make eight, which books the round and returns pr_launch
    // to 0. Each predicted package that launched gets 10 success, and each that did not gets 10
    // fail.
    for (int i = 0; i < 6; ++i) update_palm_table("p.other", 0, 1);
    EXPECT_EQ(pr_launch, 0);
    EXPECT_EQ(Counters("p.a"), std::make_pair(10, 0));
    EXPECT_EQ(Counters("p.b"), std::make_pair(10, 0));
    for (const char* p : {"p.c", "p.d", "p.e"}) EXPECT_EQ(Counters(p), std::make_pair(0, 10)) << p;
}

TEST_F(Prediction, ReplacedEntriesBookHitsAndNoMissBeforeEightLaunches) {
    update_ux_lat_details("p.a", 1, 1, 0, 0);
    update_ux_lat_details("p.b", 1, 1, 0, 0);
    Predict({"p.a", "p.b"});
    update_palm_table("p.a", 0, 1);
    // Predicting a new set replaces the old entries: p.a's hit is booked at once, but p.b gets no
    // miss because eight launches have not yet passed.
    Predict({"p.c"});
    EXPECT_EQ(Counters("p.a"), std::make_pair(10, 0));
    EXPECT_EQ(Counters("p.b"), std::make_pair(0, 0));
}

}  // namespace
}  // namespace preload_test
