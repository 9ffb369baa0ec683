/*
 * Picks the operating point from the weight and power tables. Every (cluster, CPU, DDR) point in
 * the weight table is modelled for runtime. Points whose runtime exceeds the budget are dropped,
 * as are points whose cost is not positive. Two cheapest points are tracked: best over all points,
 * and bounded over points at or above the DDR bound. The DDR mode then decides which of them
 * supply the returned cluster, CPU and DDR values.
 */
#include "SelectorChoice.h"

namespace android {
namespace durazozavid {

namespace {

// The power-table entries of one (cluster, CPU) row, or null.
const std::map<int, double>* PowerRow(const PowerTable& power, int cluster, int cpu) {
    const auto c = power.find(cluster);
    if (c == power.end()) return nullptr;
    const auto f = c->second.find(cpu);
    return f == c->second.end() ? nullptr : &f->second;
}

const double* PowerAt(const std::map<int, double>* row, int ddr) {
    if (row == nullptr) return nullptr;
    const auto it = row->find(ddr);
    return it == row->end() ? nullptr : &it->second;
}

}  // namespace

// missingPower may be empty. Points absent from the power table keep the infinite power that
// CpuDdrInfo starts with.
OperatingPointChoice ChooseOperatingPoint(const WeightTable& weights, const PowerTable& power,
                                          const SelectorInput& work, float budget_us, int ddrBound,
                                          int32_t ddrMode, uint32_t lastCluster,
                                          MissingPowerReport missingPower) {
    OperatingPointChoice choice;
    // In these modes, points below the bound are skipped entirely and never compete for best.
    const bool boundedOnly = OnlyPointsAboveTheBound(ddrMode);
    for (const auto& cluster : weights) {
        for (const auto& cpu : cluster.second) {
            const std::map<int, double>* powerRow = PowerRow(power, cluster.first, cpu.first);
            for (const auto& ddr : cpu.second) {
                if (boundedOnly && ddr.first < ddrBound) continue;
                CpuDdrInfo p(cluster.first, cpu.first, ddr.first);
                // The point comes from the weight table itself, so the model needs no lookup.
                p.runtime = ModelRuntime_us(ddr.second, work);
                if (const double* pointPower = PowerAt(powerRow, ddr.first)) {
                    // Cost is the table's power times the modelled runtime. For example, a power
                    // of 2.0 and a runtime of 500 us give 1000.
                    p.power = static_cast<float>(*pointPower * static_cast<double>(p.runtime));
                } else if (missingPower) {
                    missingPower(p);
                }
                // Written so that a NaN runtime or a NaN budget never fits.
                if (!(p.runtime <= budget_us)) continue;
                // Also rejects a NaN cost, since the comparison is written negated.
                if (!(p.power > 0.0f)) continue;
                // With <= on ties, the point iterated later wins, that is, the one with the larger
                // cluster, CPU and DDR keys.
                if (p.power <= choice.best.power) choice.best = p;
                if (p.power <= choice.bounded.power && static_cast<int>(p.ddr) >= ddrBound) {
                    choice.bounded = p;
                }
            }
        }
    }

    // Lock mode takes everything from best. The above-bound modes take cluster and CPU from
    // bounded and leave ddr as it was. Vote mode pairs bounded's CPU with best's DDR. Any other
    // mode keeps the last cluster.
    switch (ddrMode) {
        case kDdrModeLockCheapest:
            choice.cluster = static_cast<uint32_t>(choice.best.cluster);
            choice.cpu = choice.best.cpu;
            choice.ddr = choice.best.ddr;
            break;
        case kDdrModeAboveUpperBound:
        case kDdrModeAboveLowerBound:
            choice.cluster = static_cast<uint32_t>(choice.bounded.cluster);
            choice.cpu = choice.bounded.cpu;
            break;
        case kDdrModeVoteCheapest:
            choice.cluster = static_cast<uint32_t>(choice.bounded.cluster);
            choice.cpu = choice.bounded.cpu;
            choice.ddr = choice.best.ddr;
            break;
        default:
            choice.cluster = lastCluster;
            break;
    }
    return choice;
}

}  // namespace durazozavid
}  // namespace android
