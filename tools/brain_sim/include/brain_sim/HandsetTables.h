// The simulated handset's operating points and its physics: the same tables that the service's
// selector models (power table and the app's weight file under <root>/vendor/etc/ais/), read
// here as the ground truth of how long a frame's work takes and what it costs.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "Selector.h"

namespace brain_sim {

class HandsetTables {
  public:
    // Reads the power table, maps `package` to its weight file (weight file 1 when unmapped)
    // and reads that file. False with a message when a table is missing or empty.
    bool Load(const std::string& package, std::string* error);

    int Clusters() const { return static_cast<int>(cpuLevels_.size()); }
    // Ascending CPU frequencies (kHz) of a cluster and the ascending DDR frequencies (MHz).
    const std::vector<int>& CpuLevels(int cluster) const { return cpuLevels_.at(cluster); }
    const std::vector<int>& DdrLevels() const { return ddrLevels_; }
    int WeightFile() const { return weightFile_; }

    // Modelled runtime (us) of the work at a point; NaN for a point without coefficients.
    float Runtime_us(int cluster, int cpu_khz, int ddr_mhz,
                     const android::durazozavid::SelectorInput& work) const;
    // Power (mW) of a point; NaN when the power table lacks it.
    double Power_mw(int cluster, int cpu_khz, int ddr_mhz) const;

    // The lowest level >= khz of a cluster (its top level when none is).
    int CpuLevelAtLeast(int cluster, double khz) const;
    int DdrLevelAtLeast(double mhz) const;

  private:
    using Key = std::tuple<int, int, int>;
    std::map<Key, android::durazozavid::WeightValue> weights_;
    std::map<Key, double> power_;
    std::vector<std::vector<int>> cpuLevels_;
    std::vector<int> ddrLevels_;
    int weightFile_ = 1;
};

}  // namespace brain_sim
