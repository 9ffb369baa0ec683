// The selector's choice of an operating point on its own: the model's examples of each DDR mode
// over one small table, then random tables against the point-by-point oracle.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

#include "SelectorChoice.h"
#include "selector_oracle.h"

namespace android {
namespace durazozavid {
namespace {

using Selection = oracle::Selection;

// Cluster 0: CPU {300, 600, 900} x DDR {300, 600, 900, 1200}, runtime 10 + 300000/cpu + 9000/ddr
// for the work below, cost growing fast with the CPU frequency. Cluster 1: one fast and expensive
// CPU frequency, the only one that fits a budget of 300 us.
struct SmallModel {
    // With Work(300, 0, 30) the runtime is w3 + 300 w0 + 30 w1, and the cost the choice compares
    // is power times runtime: at (300, 300) power is 9 / 3 + 3 = 6 and runtime 10 + 1000 + 30 =
    // 1040 us, so the cost is 6240.
    WeightTable weights;
    PowerTable power;
    SmallModel() {
        for (int cpu : {300, 600, 900}) {
            for (int ddr : {300, 600, 900, 1200}) {
                weights[0][cpu][ddr] = {static_cast<float>(1000.0 / cpu),
                                        static_cast<float>(300.0 / ddr), 0.0f, 10.0f};
                power[0][cpu][ddr] = (cpu / 100.0) * (cpu / 100.0) / 3.0 + ddr / 100.0;
            }
        }
        for (int ddr : {300, 600, 900, 1200}) {
            // 0.8333333 stands for 1000 / 1200, so cluster 1 runs 10 + 250 + 9000 / ddr us: 290,
            // 275, 270 and 267.5, all within 300 us, while cluster 0's fastest point needs about
            // 351 us. Its costs 103 x 290, 106 x 275, 109 x 270 and 112 x 267.5 make DDR 600 the
            // cheapest, at 29150.
            weights[1][1200][ddr] = {0.8333333f, static_cast<float>(300.0 / ddr), 0.0f, 10.0f};
            power[1][1200][ddr] = 100 + ddr / 100;
        }
    }
};

// Sets only the three counters the runtime formula reads.
SelectorInput Work(uint64_t inst, uint64_t l2, uint64_t l3) {
    SelectorInput input;
    input.inst = inst;
    input.cachemiss_L2 = l2;
    input.cachemiss_L3 = l3;
    return input;
}

// Drops the best and bounded records so that a choice compares directly with the oracle's
// Selection.
Selection Of(const OperatingPointChoice& c) {
    return Selection{c.cluster, c.cpu, c.ddr};
}

TEST(SelectorChoiceFunction, ExamplesOfEachDdrMode) {
    const SmallModel model;
    const SelectorInput work = Work(300, 0, 30);  // runtime = w3 + 300 w0 + 30 w1
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    // With 1050 us, mode 0's cheapest point is (300, 300) at 6240, ahead of (300, 600) at 9 x 1025
    // = 9225. Among DDR >= 900, (600, 900) at 21 x 520 = 10920 beats (300, 900) at 12240. Among
    // DDR >= 600, (300, 600) at 9225 beats (600, 600) at 18 x 525 = 9450. Modes 1 and 2 report DDR
    // 0. Modes 4, 5 and 9 choose nothing and keep lastCluster. When nothing fits, cluster is 0
    // whatever lastCluster is.
    const struct {
        const char* what;
        int32_t mode;
        int bound;
        float budget_us;
        uint32_t lastCluster;
        Selection expected;
    } cases[] = {
        {"mode 0: the cheapest point, its DDR", 0, 0, 1050, 1, {0, 300, 300}},
        {"mode 1: only DDR >= the upper bound 900", 1, 900, 1050, 0, {0, 600, 0}},
        {"mode 2: only DDR >= the lower bound 600", 2, 600, 1050, 0, {0, 300, 0}},
        {"mode 3: CPU above the bound, DDR of the cheapest below it",
         3,
         900,
         1050,
         0,
         {0, 600, 300}},
        {"mode 4: no choice, the last cluster stays", 4, 600, 1050, 1, {1, 0, 0}},
        {"mode 5: the same", 5, 0, 1050, 1, {1, 0, 0}},
        {"mode 9 acts as 5", 9, 0, 1050, 1, {1, 0, 0}},
        {"only the fast cluster fits 300 us", 0, 0, 300, 0, {1, 1200, 600}},
        {"a budget of 0 fits nothing", 0, 0, 0, 1, {0, 0, 0}},
        {"a NaN budget fits nothing", 3, 900, kNaN, 1, {0, 0, 0}},
        {"a bound above every level leaves mode 1 nothing", 1, 5000, 1050, 0, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const OperatingPointChoice choice = ChooseOperatingPoint(
            model.weights, model.power, work, c.budget_us, c.bound, c.mode, c.lastCluster);
        EXPECT_EQ(Of(choice), c.expected) << c.what;
    }
}

// best holds the overall cheapest point and bounded the cheapest with DDR at or above the bound.
// The power field of each holds the cost, power times runtime, not the raw power.
TEST(SelectorChoiceFunction, BestAndBoundedCarryRuntimeAndCost) {
    const SmallModel model;
    const OperatingPointChoice choice =
        ChooseOperatingPoint(model.weights, model.power, Work(300, 0, 30), 1050, 900, 3, 0);
    // (300, 300): 10 + 1000 + 30 us at power 3 + 3.
    EXPECT_EQ(std::make_tuple(choice.best.cluster, choice.best.cpu, choice.best.ddr),
              std::make_tuple(0, 300u, 300u));
    EXPECT_FLOAT_EQ(choice.best.runtime, 1040.0f);
    EXPECT_FLOAT_EQ(choice.best.power, 6.0f * 1040.0f);
    // (600, 900): 10 + 500 + 10 us at power 12 + 9.
    EXPECT_EQ(std::make_tuple(choice.bounded.cluster, choice.bounded.cpu, choice.bounded.ddr),
              std::make_tuple(0, 600u, 900u));
    EXPECT_FLOAT_EQ(choice.bounded.runtime, 520.0f);
    EXPECT_FLOAT_EQ(choice.bounded.power, 21.0f * 520.0f);
}

// Every point costs 200: three points take 100 us at power 2 and one takes 200 us at power 1. The
// tie is therefore broken by order, and the last point in cluster, CPU, DDR order wins.
TEST(SelectorChoiceFunction, EqualCostsGoToTheLaterPointAndMissingPowerIsReported) {
    WeightTable weights;
    PowerTable power;
    weights[0][300][300] = weights[0][300][600] = weights[1][300][300] = {0, 0, 0, 100};
    weights[1][600][300] = {0, 0, 0, 200};
    power[0][300][300] = power[0][300][600] = power[1][300][300] = 2;
    power[1][600][300] = 1;
    EXPECT_EQ(Of(ChooseOperatingPoint(weights, power, Work(0, 0, 0), 1000, 0, 0, 0)),
              (Selection{1, 600, 300}));  // all four cost 200

    // Without power every cost is +infinity: the last fitting point still wins, and each point
    // the table lacks is reported.
    static int missing;
    // The lambda captures nothing, so the counter needs static storage. It is reset here because
    // it keeps its value between runs of the test.
    missing = 0;
    const OperatingPointChoice none = ChooseOperatingPoint(
        weights, PowerTable{}, Work(0, 0, 0), 150, 0, 0, 0, [](const CpuDdrInfo&) { ++missing; });
    EXPECT_EQ(Of(none), (Selection{1, 300, 300}));
    EXPECT_TRUE(std::isinf(none.best.power));
    // Four reports means (1, 600, 300) is counted too, although its 200 us misses the 150 us
    // budget.
    EXPECT_EQ(missing, 4);
}

// Each of 400 rounds draws a table from the oracle's generator plus random inputs. ASSERT stops at
// the first round that differs and prints its mode and bound.
TEST(SelectorChoiceFunction, RandomTablesFollowEachModesRule) {
    std::mt19937 rng(77);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 400; ++round) {
        WeightTable weights;
        PowerTable power;
        for (const auto& e : oracle::MakeRandomModel(rng)) {
            const auto& [c, cpu, ddr] = e.first;
            weights[c][cpu][ddr] = e.second.first;
            // A negative power from the generator leaves the point without a power entry, which
            // exercises the missing-power path.
            if (e.second.second >= 0) power[c][cpu][ddr] = e.second.second;
        }
        const int32_t mode = uniform(0, 7);
        const int bound = uniform(0, 20) * 100;
        const uint32_t lastCluster = static_cast<uint32_t>(uniform(0, 2));
        const SelectorInput work =
            Work(static_cast<uint64_t>(uniform(100000, 8000000)),
                 static_cast<uint64_t>(uniform(0, 40000)), static_cast<uint64_t>(uniform(0, 8000)));
        const float budget_us = static_cast<float>(uniform(200, 12000));
        ASSERT_EQ(
            Of(ChooseOperatingPoint(weights, power, work, budget_us, bound, mode, lastCluster)),
            oracle::Select(weights, power, work.inst, work.cachemiss_L2, work.cachemiss_L3,
                           budget_us, bound, mode, lastCluster))
            << "round " << round << " mode " << mode << " bound " << bound;
    }
}

}  // namespace
}  // namespace durazozavid
}  // namespace android
