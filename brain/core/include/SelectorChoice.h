// The selector's choice of an operating point for one frame, as a pure function of the model
// tables, the predicted work, the time budget, the DDR bound, the DDR mode and the last point's
// cluster. It sends nothing and allocates nothing; Selector::Update applies what it returns.
#pragma once

#include <cstdint>
#include <map>

#include "SelectorModes.h"
#include "SelectorTypes.h"

namespace android {
namespace durazozavid {

// The four coefficients of one operating point: us per instruction, per L3 miss, per L2 miss,
// and constant us.
struct WeightValue {
    float w0;
    float w1;
    float w2;
    float w3;
};

// The runtime model of one operating point, in us, in exactly this order of single-precision
// operations: w3 + ((w0 * inst + w1 * L3) + w2 * L2).
inline float ModelRuntime_us(const WeightValue& w, const SelectorInput& input) {
    return w.w3 + ((w.w0 * static_cast<float>(input.inst) +
                    w.w1 * static_cast<float>(input.cachemiss_L3)) +
                   w.w2 * static_cast<float>(input.cachemiss_L2));
}

// cluster -> CPU frequency -> DDR frequency -> value
template <typename V>
using OperatingPointTable = std::map<int, std::map<int, std::map<int, V>>>;
using PowerTable = OperatingPointTable<double>;
using WeightTable = OperatingPointTable<WeightValue>;

struct OperatingPointChoice {
    // The cheapest point whose modelled runtime fits, and the cheapest of those with DDR at or
    // above the bound; (0, 0, 0) with runtime and cost +infinity when none fits. Equal costs go to
    // the later point in (cluster, CPU, DDR) order.
    CpuDdrInfo best{0, 0, 0};
    CpuDdrInfo bounded{0, 0, 0};
    // What the mode makes of them. CPU 0 means no choice; DDR 0 none. Modes 4 and above keep the
    // last point's cluster with CPU and DDR 0.
    uint32_t cluster = 0;
    uint32_t cpu = 0;
    uint32_t ddr = 0;
};

// Called for each considered point that the power table lacks (its cost stays +infinity).
using MissingPowerReport = void (*)(const CpuDdrInfo& point);

// Walks every point of `weights` in ascending order. In modes 1 and 2 points with DDR below
// `ddrBound` are skipped. A point competes when its runtime is at most budget_us and its cost
// (power x runtime, in double, rounded to float) is above 0; NaN never competes.
OperatingPointChoice ChooseOperatingPoint(const WeightTable& weights, const PowerTable& power,
                                          const SelectorInput& work, float budget_us, int ddrBound,
                                          int32_t ddrMode, uint32_t lastCluster,
                                          MissingPowerReport missingPower = nullptr);

}  // namespace durazozavid
}  // namespace android
