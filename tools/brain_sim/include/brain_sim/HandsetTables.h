// The simulated handset's operating points and power, read with the simulator's own small reader
// from the service's table files (SelectorTableFiles.h) under <root>/vendor/etc/ais/: the CPU
// levels of each cluster and the DDR levels come from the power table, which is the handset's
// measured power. The app's weight file (the service's fitted runtime model) is read too, only to
// compare the world with it: how long work really takes is the world's physics (World), not these
// coefficients.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace brain_sim {

// One frame's work on the render thread.
struct Work {
    double inst = 0;
    double l2 = 0;
    double l3 = 0;
};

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

    // Power (mW) of a point; NaN when the power table lacks it.
    double Power_mw(int cluster, int cpu_khz, int ddr_mhz) const;
    // The weight file's runtime (us) of the work at a point, as the service models it; NaN for
    // a point without coefficients.
    double TableRuntime_us(int cluster, int cpu_khz, int ddr_mhz, const Work& work) const;

    // The lowest level >= khz of a cluster (its top level when none is).
    int CpuLevelAtLeast(int cluster, double khz) const;
    int DdrLevelAtLeast(double mhz) const;

  private:
    using Key = std::tuple<int, int, int>;
    struct Coefficients {
        double perInst, perL3, perL2, constant;
    };
    std::map<Key, Coefficients> weights_;
    std::map<Key, double> power_;
    std::vector<std::vector<int>> cpuLevels_;
    std::vector<int> ddrLevels_;
    int weightFile_ = 1;
};

}  // namespace brain_sim
