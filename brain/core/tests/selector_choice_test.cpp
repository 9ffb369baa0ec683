/*
 * Drives the whole Selector rather than the bare choice. Each test writes weight and power CSV
 * rows through the SelectorTest fixture, builds a Selector with Make, and sets the DDR mode and
 * sometimes the CPU mode. It then passes a PREDICTION_DATA frame to Update with a budget in
 * milliseconds. Results are read back from the frame's sel_ fields and lock periods, and from the
 * control-daemon requests in recording_, which is cleared just before the frame under test so that
 * setup requests drop out. Further tests cover the DDR bound, user properties, the settings
 * center, the boost file, tracing, and random tables checked against the oracle, which takes the
 * budget in microseconds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include <cutils/trace.h>
#include <platform/trace_capture.h>
#include <unistd.h>

#include "CalibratorUserSettingsCenter.h"
#include "selector_fixture.h"
#include "selector_oracle.h"

namespace android {
namespace durazozavid {
namespace {

// Serves both as the request timeout and as the frame's cpu_lock_period and ddr_lock_period unless
// SetLockPeriod changes it.
constexpr unsigned kT = 300000;  // default lock period
// Release requests carry this timeout.
constexpr unsigned kForever = 0xFFFFFFFFu;

// Cluster 0: CPU {300, 600, 900} x DDR {300, 600, 900, 1200}, runtime 10 + 300000/cpu + 9000/ddr
// for the work below, cost growing fast with the CPU frequency. Cluster 1: one fast and
// expensive CPU frequency, the only one that fits a budget of 0.3 ms.
class SelectorChoiceTest : public SelectorTest {
  protected:
    // Writes the same table as the function test's SmallModel, as CSV rows below the fixture's
    // header. The expected points therefore carry over, with a budget of 1.05 ms standing for 1050
    // us.
    void SetUp() override {
        SelectorTest::SetUp();
        std::ostringstream weights, power;
        for (int cpu : {300, 600, 900}) {
            for (int ddr : {300, 600, 900, 1200}) {
                weights << "0," << cpu << "," << ddr << "," << 1000.0 / cpu << "," << 300.0 / ddr
                        << ",0,10\n";
                power << "0," << cpu << "," << ddr << ","
                      << (cpu / 100.0) * (cpu / 100.0) / 3.0 + ddr / 100.0 << "\n";
            }
        }
        for (int ddr : {300, 600, 900, 1200}) {
            weights << "1,1200," << ddr << ",0.8333333," << 300.0 / ddr << ",0,10\n";
            power << "1,1200," << ddr << "," << 100 + ddr / 100 << "\n";
        }
        WriteWeights(weights.str());
        WritePower(power.str());
    }
    // inst 300, L3 30: runtime = w3 + 300 w0 + 30 w1.
    static PREDICTION_DATA Frame(uint64_t ddrAvg = 700) { return Work(300, 0, 30, ddrAvg); }
};

// Each case starts a fresh Selector, so no earlier frame's hold leaks in. Category 0 is cluster
// 0's CPU, with the chosen frequency as both values. Categories 4 and 5 carry the DDR: a lock on 5
// in mode 0, a vote on 4 in mode 3, and releases of 4 around the CPU request in modes 1 and 2.
TEST_F(SelectorChoiceTest, ExamplesOfEachDdrMode) {
    const struct {
        int mode;
        uint32_t cluster, cpu, ddr;
        std::vector<Request> adjusts;
    } cases[] = {
        // The cheapest point overall, DDR locked.
        {0, 0, 300, 300, {Adjust(0, 4, 0, kT, 300, 300), Adjust(5, 4, 0, kT, 300)}},
        // Bound 900 (upper): the cheapest point with DDR >= 900 is (600, 900); DDR vote freed.
        {1, 0, 600, 0, {Release(4), Adjust(0, 4, 0, kT, 600, 600), Release(4)}},
        // Bound 600 (lower): the cheapest point with DDR >= 600 is (300, 600).
        {2, 0, 300, 0, {Release(4), Adjust(0, 4, 0, kT, 300, 300), Release(4)}},
        // CPU of the bounded choice, DDR vote of the overall cheapest, below the bound.
        {3, 0, 600, 300, {Adjust(0, 4, 0, kT, 600, 600), Adjust(4, 4, 0, kT, 300)}},
        // No choice: the last cluster's CPU and the DDR vote are released.
        {4, 0, 0, 0, {Release(0), Release(4)}},
        {7, 0, 0, 0, {Release(0), Release(4)}},
    };
    for (const auto& c : cases) {
        sp<Selector> selector = Make();
        selector->SetDdrMode(std::to_string(c.mode));
        recording_.Clear();
        PREDICTION_DATA p = Frame();
        selector->Update(1.05f, p);
        EXPECT_EQ(std::make_tuple(p.sel_cluster, p.sel_cpu_freq, p.sel_ddr_freq),
                  std::make_tuple(c.cluster, c.cpu, c.ddr))
            << "mode " << c.mode;
        EXPECT_EQ(recording_.Adjusts(), c.adjusts) << "mode " << c.mode;
        EXPECT_EQ(p.allow_time, 1.05f);
        EXPECT_EQ(p.cpu_lock_period, c.cpu ? kT : 0u) << "mode " << c.mode;
        EXPECT_EQ(p.ddr_lock_period, kT);
    }
}

// A frame's average DDR frequency picks the upper bound, the first level at or above it (or the
// top level, 1200, when there is none). The lower bound is the level below that one, or the same
// level at the bottom. So 700 gives 900 and 600, 100 gives 300 and 300, and 5000 gives 1200 and
// 900. Modes 1 and 3 use the upper bound, 2 and 4 the lower, 0 and 5 none.
TEST_F(SelectorChoiceTest, DdrBoundsOfEachMode) {
    sp<Selector> selector = Make();
    ASSERT_EQ(selector->GetDdrLevels(), (std::vector<int>{300, 600, 900, 1200}));
    const struct {
        int mode;
        unsigned avg;
        int bound;
    } cases[] = {{1, 700, 900},  {2, 700, 600}, {3, 700, 900}, {4, 700, 600},
                 {1, 600, 600},  {2, 600, 300}, {2, 100, 300}, {1, 5000, 1200},
                 {2, 5000, 900}, {0, 700, 0},   {5, 700, 0},   {1, 0, 300}};
    for (const auto& c : cases) {
        selector->SetDdrMode(std::to_string(c.mode));
        EXPECT_EQ(selector->GetDdrBound(c.avg), c.bound) << c.mode << " " << c.avg;
    }
}

// The CPU request of a choice under each CPU mode.
std::vector<control_daemon::Request> CpuRequest(int cpuMode, int cluster, unsigned cpu) {
    // cpuMode -1 sends no CPU request at all. An empty choice releases the cluster with a
    // release's type and timeout. cpuMode 1 sends 0 and then the frequency; every other mode sends
    // the frequency twice.
    if (cpuMode == -1) return {};
    if (cpu == 0) return {control_daemon::AdjustRequest(cluster, 5, 0, kForever)};
    if (cpuMode == 1) return {control_daemon::AdjustRequest(cluster, 4, 0, kT, 0, cpu)};
    return {control_daemon::AdjustRequest(cluster, 4, 0, kT, cpu, cpu)};
}

// Each DDR mode runs under every CPU mode, with two frames on one Selector. The expected list is
// built in order: before1, frame 1's CPU request on cluster 0, after1, before2, frame 2's CPU
// request, then after2. With 0.3 ms only cluster 1 fits, and in mode 0 its cheapest point is
// (1200, 600), hence the DDR lock at 600.
TEST_F(SelectorChoiceTest, RecordedRequestsForEveryDdrModeAndCpuMode) {
    // Frame 1 (1.05 ms) settles on cluster 0; frame 2 (0.3 ms) fits only cluster 1.
    const struct {
        int ddrMode;
        unsigned cpu1, cpu2;                   // chosen CPU frequencies (0: none)
        std::vector<Request> before1, after1;  // around frame 1's CPU request
        std::vector<Request> before2, after2;
    } modes[] = {
        {0, 300, 1200, {}, {Adjust(5, 4, 0, kT, 300)}, {}, {Release(0), Adjust(5, 4, 0, kT, 600)}},
        {1, 600, 1200, {Release(4)}, {Release(4)}, {Release(4)}, {Release(0), Release(4)}},
        {2, 300, 1200, {Release(4)}, {Release(4)}, {Release(4)}, {Release(0), Release(4)}},
        {3, 600, 1200, {}, {Adjust(4, 4, 0, kT, 300)}, {}, {Release(0), Adjust(4, 4, 0, kT, 600)}},
        {4, 0, 0, {}, {Release(4)}, {}, {Release(4)}},
        {5, 0, 0, {}, {Release(4)}, {}, {Release(4)}},
    };
    for (const auto& m : modes) {
        for (int cpuMode : {-1, 0, 1, 2, 3}) {
            sp<Selector> selector = Make();
            selector->SetDdrMode(std::to_string(m.ddrMode));
            selector->ChangeCpuMode(cpuMode);
            recording_.Clear();
            PREDICTION_DATA p1 = Frame();
            selector->Update(1.05f, p1);
            PREDICTION_DATA p2 = Frame();
            selector->Update(0.3f, p2);
            std::vector<Request> expected = m.before1;
            for (const Request& r : CpuRequest(cpuMode, 0, m.cpu1)) expected.push_back(r);
            expected.insert(expected.end(), m.after1.begin(), m.after1.end());
            expected.insert(expected.end(), m.before2.begin(), m.before2.end());
            // A frame with no choice stays on cluster 0 here, since the fresh Selector's last
            // cluster is 0.
            const int cluster2 = m.cpu2 ? 1 : 0;
            for (const Request& r : CpuRequest(cpuMode, cluster2, m.cpu2)) expected.push_back(r);
            // The cluster left is released only when it held a frequency.
            std::vector<Request> after2 = m.after2;
            // Keeps only the DDR entry at the end of after2. This drops the release of cluster 0
            // when frame 1 held no frequency there or when frame 2 stays on cluster 0.
            if (m.cpu1 == 0 || cluster2 == 0) after2.erase(after2.begin(), after2.end() - 1);
            expected.insert(expected.end(), after2.begin(), after2.end());
            EXPECT_EQ(recording_.Adjusts(), expected) << "ddr " << m.ddrMode << " cpu " << cpuMode;
        }
    }
}

// The first frame leaves cluster 1 holding CPU 1200 with the DDR locked. A budget of 0 or NaN then
// fits no point, so both clusters' CPU and the category 5 DDR lock are released, and the sel_
// fields read 0 even though the last cluster was 1.
TEST_F(SelectorChoiceTest, EmptyBudgetReleasesEverything) {
    for (float budget : {0.0f, std::numeric_limits<float>::quiet_NaN()}) {
        sp<Selector> selector = Make();
        selector->SetDdrMode("0");
        PREDICTION_DATA p = Frame();
        selector->Update(0.3f, p);  // cluster 1 holds CPU 1200
        ASSERT_EQ(p.sel_cluster, 1u);
        recording_.Clear();
        p = Frame();
        selector->Update(budget, p);
        EXPECT_EQ(std::make_tuple(p.sel_cluster, p.sel_cpu_freq, p.sel_ddr_freq),
                  std::make_tuple(0u, 0u, 0u));
        EXPECT_EQ(recording_.Adjusts(), (std::vector<Request>{Release(0), Release(1), Release(5)}));
    }
}

TEST_F(SelectorChoiceTest, TracesItsSectionsAndTheChosenFrequency) {
    platform::trace::TraceCapture trace;
    // Tags stay on from Make to the end of Update. The only lines expected are Update's section,
    // SetFreq's section nested inside it, the CPU_FREQ counter at the chosen 300, and the two
    // ends.
    atrace_set_enabled_tags(ATRACE_TAG_ALWAYS);
    sp<Selector> selector = Make();
    selector->SetDdrMode("0");
    PREDICTION_DATA p = Frame();
    selector->Update(1.05f, p);
    atrace_set_enabled_tags(0);
    const std::string pid = std::to_string(getpid());
    EXPECT_EQ(trace.Lines(),
              (std::vector<std::string>{"B|" + pid + "|Selector::Update()",
                                        "B|" + pid + "|Selector::SetFreq()",
                                        "C|" + pid + "|CPU_FREQ|300", "E|" + pid, "E|" + pid}));
}

// The same tie as in the function test, reached through files: every point costs 200, and the last
// in cluster, CPU, DDR order, (1, 600, 300), wins.
TEST_F(SelectorChoiceTest, EqualCostsGoToTheLaterPoint) {
    WriteWeights(
        "0,300,300,0,0,0,100\n0,300,600,0,0,0,100\n1,300,300,0,0,0,100\n"
        "1,600,300,0,0,0,200\n");
    WritePower("0,300,300,2\n0,300,600,2\n1,300,300,2\n1,600,300,1\n");
    sp<Selector> selector = Make();
    selector->SetDdrMode("0");
    PREDICTION_DATA p = Frame();
    selector->Update(1.0f, p);  // all four cost 200
    EXPECT_EQ(std::make_tuple(p.sel_cluster, p.sel_cpu_freq, p.sel_ddr_freq),
              std::make_tuple(1u, 600u, 300u));
    // Without any power entry every cost is +infinity: the last fitting point still wins.
    WritePower("");
    selector = Make();
    selector->SetDdrMode("0");
    p = Frame();
    selector->Update(0.15f, p);  // only the 100 us points fit
    EXPECT_EQ(std::make_tuple(p.sel_cluster, p.sel_cpu_freq, p.sel_ddr_freq),
              std::make_tuple(1u, 300u, 300u));
}

TEST_F(SelectorChoiceTest, UserDdrFrequencyIsLockedEveryFrame) {
    // 950 lies between the levels 900 and 1200 and is taken up to 1200. The priority property
    // shows as prio 2 in the category 5 request that ends every frame, whichever DDR mode is set,
    // and the frame's ddr_lock_period is then 0.
    property_set(kLockDdrFreqProperty, "950");
    property_set(kSetPrioFreqProperty, "2");
    sp<Selector> selector = Make();
    EXPECT_EQ(selector->GetUserSpecifiedDdrFreq(), 1200);
    for (int mode : {0, 1, 3, 4}) {
        selector->SetDdrMode(std::to_string(mode));
        recording_.Clear();
        PREDICTION_DATA p = Frame();
        selector->Update(1.05f, p);
        const std::vector<Request> adjusts = recording_.Adjusts();
        ASSERT_FALSE(adjusts.empty());
        EXPECT_EQ(adjusts.back(), Adjust(5, 4, 2, kT, 1200)) << mode;
        EXPECT_EQ(p.ddr_lock_period, 0u);
    }
    property_set(kLockDdrFreqProperty, "0.5");
    selector = Make();
    EXPECT_EQ(selector->GetUserSpecifiedDdrFreq(), 0);
}

TEST_F(SelectorChoiceTest, ControlsOfTheCalibrator) {
    sp<Selector> selector = Make();
    // A lock period of 0 is ignored and the default kT kept. 33333 then becomes the CPU request's
    // timeout and the frame's cpu_lock_period.
    selector->SetLockPeriod(0);
    EXPECT_EQ(selector->GetLockPeriod(), kT);
    selector->SetLockPeriod(33333);
    selector->SetDdrMode("0");
    PREDICTION_DATA p = Frame();
    recording_.Clear();
    selector->Update(1.05f, p);
    EXPECT_EQ(recording_.Adjusts().front(), Adjust(0, 4, 0, 33333, 300, 300));
    EXPECT_EQ(p.cpu_lock_period, 33333u);

    // Scale-back: the CPU level strictly above cpu / parameter, from the highest cluster.
    EXPECT_EQ(selector->GetCpuLevels(), std::vector<int>{1200});
    // A parameter that does not parse as a number gives 1.0. With 1200 as the only level, 300
    // scales back to 1200.
    property_set(kScaleBackProperty, "abc");
    selector = Make();
    EXPECT_EQ(selector->GetCpuScaleBackParameter(), 1.0f);
    EXPECT_EQ(selector->ScaleBackCpuFreq(300), 1200u);
}

TEST_F(SelectorChoiceTest, DdrModeSettingReleasesTheCurrentCategory) {
    sp<Selector> selector = Make();
    recording_.Clear();
    // A negative mode throws domain_error with the exact text checked below, and a non-numeric one
    // throws invalid_argument. Neither changes the default mode 1 or sends a request.
    EXPECT_THROW(selector->SetDdrMode("-1"), std::domain_error);
    try {
        selector->SetDdrMode("-1");
    } catch (const std::domain_error& e) {
        EXPECT_STREQ(e.what(),
                     "\nError occur while Selector::SetDdrMode():\nInvalid target DDR Mode: '-1'\n"
                     "\t The target value must >= 0\n");
    }
    EXPECT_THROW(selector->SetDdrMode("fast"), std::invalid_argument);
    EXPECT_EQ(selector->GetDdrMode(), 1);
    EXPECT_TRUE(recording_.Adjusts().empty());

    selector->SetDdrMode("0");      // releases mode 1's vote
    selector->SetDdrMode("reset");  // releases mode 0's lock
    EXPECT_EQ(selector->GetDdrMode(), 1);
    EXPECT_EQ(recording_.Adjusts(), (std::vector<Request>{Release(4), Release(5)}));
    EXPECT_TRUE(Logged('I', "[Calibrator]\t Set ddr_mode to 0"));
    EXPECT_TRUE(Logged('I', "[Selector]\t Reset DDR Mode to 1."));
}

TEST_F(SelectorChoiceTest, BoostSwitchFollowsTheAppAndTheSetting) {
    sp<Selector> selector = Make();
    // The fixture writes 1 into the boost file, but building a Selector writes 0. A mode of 2 is
    // rejected and leaves the file untouched.
    EXPECT_EQ(BoostFile(), "0");
    try {
        selector->SetBoostMode("2");
        ADD_FAILURE() << "boost mode 2 accepted";
    } catch (const std::domain_error& e) {
        EXPECT_STREQ(e.what(),
                     "\nError occur while Selector::SetBoostMode():\nInvalid target Boost Mode: "
                     "'2'\n\t The target value must = 0 or 1\n");
    }
    EXPECT_EQ(BoostFile(), "0");
    selector->SetBoostMode("1");
    EXPECT_EQ(BoostFile(), "1");
    selector->OnResume();  // the resume restores the default
    EXPECT_EQ(BoostFile(), "0");
    EXPECT_EQ(selector->GetBoostMode(), 0);
    // Pausing leaves 1 in the file.
    selector->OnPause();
    EXPECT_EQ(BoostFile(), "1");
    selector->OnResume();

    // An outside change survives while frames keep coming and is undone after a 10 s gap.
    WriteBoostFile("1");
    PREDICTION_DATA p = Frame();
    for (int frame = 0; frame < 100; ++frame) {
        // The clock counts nanoseconds here: 16000000 is one 16 ms frame, and 10000000000 below is
        // the 10 s gap.
        platform::clock::Advance(16000000);
        selector->Update(1.05f, p);
    }
    EXPECT_EQ(BoostFile(), "1");
    platform::clock::Advance(10000000000LL);
    selector->Update(1.05f, p);
    EXPECT_EQ(BoostFile(), "0");
}

TEST_F(SelectorChoiceTest, SettingsReachTheNewestSelectorAndNeverADestroyedOne) {
    // The settings center forwards each set_calibrator key to one selector: the one built last,
    // until another calls OnResume. The keys ddr_mode, set_ddr_mode and BoostMode are all
    // accepted.
    auto* center = CalibratorSettings::UserSettingsCenter::GetInstance();
    sp<Selector> first = Make();
    sp<Selector> second = Make();
    center->OnUserSettingParameter({"set_calibrator", "ddr_mode", "3"});
    EXPECT_EQ(first->GetDdrMode(), 1);
    EXPECT_EQ(second->GetDdrMode(), 3);
    first->OnResume();  // the resumed app's selector takes the aliases back
    center->OnUserSettingParameter({"set_calibrator", "BoostMode", "1"});
    EXPECT_EQ(first->GetBoostMode(), 1);
    EXPECT_EQ(second->GetBoostMode(), 0);
    // The second goes away: its aliases were taken over already, so they stay with the first.
    second.clear();
    center->OnUserSettingParameter({"set_calibrator", "set_ddr_mode", "2"});
    EXPECT_EQ(first->GetDdrMode(), 2);
    first.clear();
    // With both selectors gone, the last captured line for DdrMode is the unknown-key message.
    capture_.Clear();
    center->OnUserSettingParameter({"set_calibrator", "DdrMode", "0"});
    ASSERT_FALSE(capture_.Lines().empty());
    EXPECT_NE(capture_.Lines().back().find("\t Unkown key: 'DdrMode'"), std::string::npos);
}

TEST_F(SelectorChoiceTest, EmptyWeightTableMakesNoRequest) {
    // A file with only the header and an unparsable row yields an empty weight table. Update then
    // sends nothing and logs an error, yet still zeroes sel_cpu_freq, which is set to 77
    // beforehand to show the write.
    WriteWeights("bad line\n");
    sp<Selector> selector = Make();
    recording_.Clear();
    PREDICTION_DATA p = Frame();
    p.sel_cpu_freq = 77;
    selector->Update(1.0f, p);
    EXPECT_TRUE(recording_.Adjusts().empty());
    EXPECT_EQ(p.sel_cpu_freq, 0u);
    EXPECT_TRUE(Logged('E', "[Selector] update function Error : weight_table_ is empty"));
}

// ---- Randomised tables, one oracle per DDR mode ----

TEST_F(SelectorChoiceTest, RandomTablesFollowEachModesRule) {
    // Each of 240 rounds writes a random table to files, builds a Selector from them, and checks
    // Update's choice against the oracle run on the tables the Selector parsed.
    std::mt19937 rng(2024);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto real = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    for (int round = 0; round < 240; ++round) {
        const oracle::RandomModel table = oracle::MakeRandomModel(rng);
        std::ostringstream weights, power;
        // Nine significant digits let each float survive the round trip through the text file.
        weights.precision(9);
        power.precision(9);
        for (const auto& e : table) {
            const auto& [c, cpu, ddr] = e.first;
            const WeightValue& w = e.second.first;
            weights << c << "," << cpu << "," << ddr << "," << w.w0 << "," << w.w1 << "," << w.w2
                    << "," << w.w3 << "\n";
            if (e.second.second >= 0)
                power << c << "," << cpu << "," << ddr << "," << e.second.second << "\n";
        }
        WriteWeights(weights.str());
        WritePower(power.str());
        // Re-read what the files hold, as floats, for the oracle.
        sp<Selector> selector = Make();
        const int mode = uniform(0, 5);
        selector->SetDdrMode(std::to_string(mode));
        PREDICTION_DATA p = Work(uniform(100000, 8000000), uniform(0, 40000), uniform(0, 8000),
                                 static_cast<uint64_t>(uniform(0, 2200)));
        // The budget is in ms for Update; the oracle below gets it times 1000, in microseconds.
        const float budget_ms = static_cast<float>(real(0.2, 12.0));

        // The bound: levels of the highest cluster's highest CPU frequency.
        const auto& top = selector->GetWeightTable().rbegin()->second.rbegin()->second;
        std::vector<int> levels;
        for (const auto& d : top) levels.push_back(d.first);
        int upper = levels.back();
        size_t upperIndex = levels.size() - 1;
        for (size_t i = 0; i + 1 < levels.size(); ++i) {
            if (static_cast<int64_t>(levels[i]) >= static_cast<int64_t>(p.ddr_freq)) {
                upper = levels[i];
                upperIndex = i;
                break;
            }
        }
        const int lower = upperIndex == 0 ? upper : levels[upperIndex - 1];
        // Modes 1 and 3 take the upper bound, 2 and 4 the lower one, and the others 0.
        const int bound = (mode == 1 || mode == 3) ? upper : (mode == 2 || mode == 4) ? lower : 0;

        uint32_t cluster = 0, cpu = 0, ddr = 0;
        std::tie(cluster, cpu, ddr) =
            oracle::Select(selector->GetWeightTable(), selector->GetPowerTable(),
                           static_cast<uint64_t>(p.inst), static_cast<uint64_t>(p.cachemiss_L2),
                           static_cast<uint64_t>(p.cachemiss_L3), budget_ms * 1000.0f, bound, mode);
        recording_.Clear();
        selector->Update(budget_ms, p);
        ASSERT_EQ(std::make_tuple(p.sel_cluster, p.sel_cpu_freq, p.sel_ddr_freq),
                  std::make_tuple(cluster, cpu, ddr))
            << "round " << round << " mode " << mode << " bound " << bound << "\n"
            << weights.str();
        // The CPU request carries the chosen frequency, or releases when none was chosen.
        const Request expectedCpu = cpu ? Adjust(static_cast<int>(cluster), 4, 0, kT, cpu, cpu)
                                        : Release(static_cast<int>(cluster));
        const auto adjusts = recording_.Adjusts();
        // In modes 1 and 2 a release of category 4 comes first, so the CPU request is the second
        // entry.
        EXPECT_EQ(adjusts[(mode == 1 || mode == 2) ? 1 : 0], expectedCpu) << round;
    }
}

}  // namespace
}  // namespace durazozavid
}  // namespace android
