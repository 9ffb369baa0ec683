// The selector's choice worked out point by point, apart from the selector's code, and random
// models to try it on.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "SelectorChoice.h"

namespace android {
namespace durazozavid {
namespace oracle {

struct Point {
    int cluster, cpu, ddr;
    float runtime, cost;
};

// The cheapest fitting point; equal costs go to the later point; none: (0, 0, 0).
inline Point Cheapest(const std::vector<Point>& candidates) {
    Point best{0, 0, 0, 0, std::numeric_limits<float>::infinity()};
    bool found = false;
    for (const Point& p : candidates) {
        if (!found || p.cost <= best.cost) best = p;
        found = true;
    }
    return best;
}

using Selection = std::tuple<uint32_t, uint32_t, uint32_t>;  // cluster, CPU, DDR

// What DDR mode `mode` selects for the work within budget_us, with the DDR bound `bound`; modes
// 4 and above keep `lastCluster` and choose nothing.
inline Selection Select(const WeightTable& weights, const PowerTable& power, uint64_t inst,
                        uint64_t l2, uint64_t l3, float budget_us, int bound, int mode,
                        uint32_t lastCluster = 0) {
    std::vector<Point> fitting, fittingBounded;
    for (const auto& c : weights) {
        for (const auto& f : c.second) {
            for (const auto& d : f.second) {
                const WeightValue& w = d.second;
                const float runtime =
                    w.w3 + ((w.w0 * static_cast<float>(inst) + w.w1 * static_cast<float>(l3)) +
                            w.w2 * static_cast<float>(l2));
                float cost = std::numeric_limits<float>::infinity();
                if (power.count(c.first) && power.at(c.first).count(f.first) &&
                    power.at(c.first).at(f.first).count(d.first)) {
                    cost = static_cast<float>(power.at(c.first).at(f.first).at(d.first) * runtime);
                }
                if (!(runtime <= budget_us) || !(cost > 0)) continue;
                const Point point{c.first, f.first, d.first, runtime, cost};
                if (d.first >= bound) fittingBounded.push_back(point);
                if ((mode != 1 && mode != 2) || d.first >= bound) fitting.push_back(point);
            }
        }
    }
    const Point best = Cheapest(fitting), bounded = Cheapest(fittingBounded);
    const auto u = [](int v) { return static_cast<uint32_t>(v); };
    switch (mode) {
        case 0:  // the cheapest point whose modelled runtime fits
            return {u(best.cluster), u(best.cpu), u(best.ddr)};
        case 1:  // only points at or above the bound compete; DDR is left free
        case 2:
            return {u(bounded.cluster), u(bounded.cpu), 0};
        case 3:  // CPU of the bounded choice, DDR of the overall choice
            return {u(bounded.cluster), u(bounded.cpu), u(best.ddr)};
        default:  // no choice at all
            return {lastCluster, 0, 0};
    }
}

// A random model: 1-3 clusters, random CPU and DDR sets, some points without power (power -1).
using RandomModel = std::map<std::tuple<int, int, int>, std::pair<WeightValue, double>>;

inline RandomModel MakeRandomModel(std::mt19937& rng) {
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto real = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    RandomModel table;
    const int clusters = uniform(1, 3);
    for (int c = 0; c < clusters; ++c) {
        for (int i = 0, n = uniform(1, 5); i < n; ++i) {
            const int cpu = uniform(1, 30) * 100;
            for (int j = 0, m = uniform(1, 5); j < m; ++j) {
                const int ddr = uniform(1, 20) * 100;
                const WeightValue w{
                    static_cast<float>(real(0.0001, 0.003)), static_cast<float>(real(0.0, 0.2)),
                    static_cast<float>(real(0.0, 0.02)), static_cast<float>(real(0.0, 300.0))};
                const double pw = uniform(0, 9) == 0 ? -1.0 : std::round(real(0.0, 50.0));
                table[{c, cpu, ddr}] = {w, pw};
            }
        }
    }
    return table;
}

}  // namespace oracle
}  // namespace durazozavid
}  // namespace android
